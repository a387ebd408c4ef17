// The library's own screen set: started over the caller's set at the start
// of a call ("S"), used for the update's waits ("CONTA-TEMPO") and ended
// with "TERMINA". The set's data block is the one-character screen_data.
//
// A request that the runtime cannot carry out writes the console line
// "Dialog Error" + the five-digit screen_error_code to standard output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zq/screen/screen_request.h"

namespace zq::transfer {

inline constexpr std::uint32_t kLayoutVersion = 7;
inline constexpr std::uint8_t kInterfaceVersion = 2;

class LibraryScreen {
 public:
  // Clears the request once for the call and names the set.
  explicit LibraryScreen(std::string_view set_name);

  // Starts the set. False when the runtime refused (console line written):
  // the call then does nothing else, not even "TERMINA".
  bool start();
  // Runs a procedure of the set ("CONTA-TEMPO", "TERMINA"). On a refusal
  // the console line is written and screen_data becomes "Z"; the caller
  // goes on either way.
  void run(std::string_view procedure);

  // screen_error_code of the last request: the call's return value.
  int last_status() const { return last_status_; }
  char screen_data() const { return screen_data_; }

 private:
  void send();

  zq::screen::screen_request request_;
  char screen_data_ = ' ';
  int last_status_ = 0;
};

// "Dialog Error" followed by the code as five digits, one line on stdout.
void write_console_error(int code);

}  // namespace zq::transfer
