// A fleet of terminals for load tests and the load benchmark: N
// installations, each its own drive folder and provider code, all run at
// the same time through the script front-end against one local central.
// Each terminal identifies its provider and one beneficiary, adds its
// procedures by AMB code, authorizes, confirms, and leaves.
#pragma once

#include <string>
#include <vector>

#include "local_central.h"

namespace zq::test {

// The procedures every terminal of a fleet asks for; the central refuses
// kRefusedCode with kRefusedReason and authorizes the others.
inline const std::vector<std::string> kFleetCodes = {"00010014", "00020010", "00030015"};
inline const std::string kRefusedCode = "00020010";
inline const std::string kRefusedReason = "CARENCIA";

struct TerminalRun {
  std::string drive;         // host folder of its drive C:
  std::string provider;      // 4 digits
  std::string cpf;           // 11 digits
  std::string beneficiary_code;  // 5 digits
  int exit_status = -1;
  double seconds = 0;        // from start to end of the program
  std::string err;
};

struct FleetResult {
  std::vector<TerminalRun> runs;
  double wall_seconds = 0;
};

// Lays out `count` installations under `base` (reference tables, settings
// file with today's date so no daily update runs, the installation file
// pointing at `central` and at the staged library and client) and runs them
// all at once. `pause_ms` is the terminal's "CONTA-TEMPO".
FleetResult run_fleet(LocalCentral& central, const std::string& base, int count, int pause_ms,
                      int timeout_s);

// The confirmed procedures recorded in a drive's HON.DTA, as raw records.
std::vector<std::string> confirmed_records(const std::string& drive);

// Names of the files left in the server's RX/ and TX/ folders.
std::vector<std::string> files_left_on_server(const LocalCentral& central);

}  // namespace zq::test
