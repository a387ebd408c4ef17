// Calls the staged transfer library through the zqxfr_call helper, in a
// TestDrive, with the script front-end and the drive's transcript.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "test_drive.h"

namespace zq::test {

struct LibraryCall {
  char result = '?';     // operation_code after the call
  int status = -1;       // the entry's return value
  bool mapped = true;    // the library still mapped after the release
  std::string console;   // standard output before the helper's own line
  RunResult run;
};

// The staged library, "ZQXFR.DLL" in the stage's PRG folder.
std::string staged_library();
// The staged client, "ZQXCL.EXE".
std::string staged_client();

// One call of `entry` with `code` and `name` (padded to 12).
LibraryCall call_library(const TestDrive& drive, char code, const std::string& name = "",
                         const std::string& entry = "ZQXFR",
                         const std::map<std::string, std::string>& env = {});

// The installation file's [paths] client_program pointing at `client`
// (the staged client by default) and [server] from `server`.
void write_installation(TestDrive& drive, const std::map<std::string, std::string>& server,
                        const std::map<std::string, std::string>& paths = {});

// Procedures of the library's set in the transcript, in order ("CONTA-TEMPO",
// "TERMINA"), each transcript line with set "ZQXFR".
std::vector<std::string> library_procedures(const TestDrive& drive);

}  // namespace zq::test

namespace zq::test {

// A stand-in client for cases where only the start matters: a shell script
// in the drive ("probe-client.sh") that appends one line to
// root()/client-starts each time it is started.
std::string write_probe_client(const TestDrive& drive);
// Lines in client-starts, after waiting up to `wait_ms` for at least `expected`.
int client_starts(const TestDrive& drive, int expected, int wait_ms = 10000);

// The drive's log, C:\ZQ\PRG\ZQ.LOG.
std::string drive_log(const TestDrive& drive);

// Waits up to `timeout_ms` for `done` to hold.
bool wait_for(const std::function<bool()>& done, int timeout_ms = 20000);

}  // namespace zq::test
