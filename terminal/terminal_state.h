// The terminal's working storage: the data block shared with the screen
// set, the screen request, the copies it keeps, the call parameters of the
// transfer library and the terminal's files. One TerminalState lives for
// the whole run; every routine of the terminal works on it.
#pragma once

#include <string>

#include "terminal_files.h"
#include "zq/drive_lock.h"
#include "zq/records.h"
#include "zq/screen/data_block.h"
#include "zq/screen/screen_request.h"
#include "zq/settings.h"

namespace zq::terminal {

struct TerminalState {
  explicit TerminalState(PathSettings path_settings);
  TerminalState(const TerminalState&) = delete;
  TerminalState& operator=(const TerminalState&) = delete;

  // Every field of the data block and of the working fields back to its
  // initial value (start-up step 1).
  void initialise();

  PathSettings paths;
  screen::screen_request request{};
  screen::data_block block{};

  // Record 1 of the settings file as read at start-up; the provider check
  // compares against this copy for the whole run.
  terminal_settings_record settings_copy{};
  // The beneficiary in hand: the last record read from BEN.DTA.
  beneficiary_record beneficiary{};
  char run_date[8]{};  // YYYYMMDD, taken once at start-up

  // The two call parameters of the transfer library (call_transfer_library
  // returns its reply).
  char operation_code[1]{};
  char file_name[12]{};
  // Counts wait cycles "0".."9".
  char wait_counter[1]{};
  char any_authorized_flag[1]{};
  // What the transfer library and the extension module returned last;
  // kept, not used.
  int library_return_code = 0;
  int module_return_code = 0;

  // The path of the exchange file the next open means (exchange_files.h).
  std::string exchange_file_name;

  TerminalFiles files;

  // Why the installation file was not used (shown once at start-up).
  SettingsRefusal installation_refusal = SettingsRefusal::none;
  // One terminal per drive: held from start-up to the end of the run.
  DriveLock drive_lock;
};

inline char event(const TerminalState& s) { return s.block.event_code[0]; }
inline void set_event(TerminalState& s, char c) { s.block.event_code[0] = c; }

}  // namespace zq::terminal
