// The library's own screen set: started over the caller's set at the start
// of a call ("S"), used for the update's waits ("CONTA-TEMPO") and ended
// with "TERMINA". The set's data block is a library_block: the
// one-character screen_data and the progress line shown in the waits.
//
// A request that the runtime cannot carry out writes the console line
// "Dialog Error" + the five-digit screen_error_code to standard output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zq/screen/library_block.h"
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
  char screen_data() const { return block_.screen_data[0]; }
  // The progress line of the next waits (UTF-8; converted and cut to its
  // 80 characters); "" clears it.
  void set_progress(std::string_view utf8_text);

 private:
  void send();

  zq::screen::screen_request request_;
  zq::screen::library_block block_{};
  int last_status_ = 0;
};

// "Dialog Error" followed by the code as five digits, one line on stdout.
void write_console_error(int code);

}  // namespace zq::transfer
