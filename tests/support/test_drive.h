// A fresh installation drive for one test case.
//
// TestDrive makes an empty folder for drive "C:" (under the build's
// test-tmp folder), points ZQ_DRIVE_C at it for this process and the
// programs it starts, and offers the common chores of a case: the PRG
// folder, screen set files with a short pause, the installation file, and
// starting the staged programs (built and installed by the build into
// ZQ_STAGE_DIR).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "test_folder.h"

namespace zq::test {

// The staged PRG folder: ZQAUT, ZQXFR.DLL, ZQXCL.EXE, libzqscreen.so, the
// two .SET files.
std::string stage_dir();

// Today's date as the terminal takes it (YYYYMMDD).
std::string today();
// A fixed-width field value: `text` cut or padded with spaces to `width`.
std::string pad(const std::string& text, std::size_t width);


struct RunResult {
  int exit_status = -1;  // exit code, or 128 + signal
  std::string out;       // standard output
  std::string err;       // standard error
};

// Runs a host program with `args`, extra environment `env`, and optional
// standard input, waiting at most `timeout_s` seconds (then SIGKILL).
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {},
                      const std::string& input = "", int timeout_s = 60);

class TestDrive {
 public:
  // Creates the drive folder, "ZQ" and "ZQ\PRG" (with_install_folder
  // false leaves out "ZQ\" and everything below), and writes ZQAUT.SET and
  // ZQXFR.SET with `pause_ms`. Sets ZQ_DRIVE_C in this process.
  explicit TestDrive(int pause_ms = 20, bool with_install_folder = true);

  // Host path of a system path on this drive ("C:\ZQ\TX\0012.REQ").
  std::string host(const std::string& system_path) const;
  const std::string& root() const { return root_; }

  // Writes the set file "C:\ZQ\PRG\<name>.SET" with [set] pause_ms.
  void write_set(const std::string& name, int pause_ms, const std::string& extra = "");
  // Writes "C:\ZQ\PRG\ZQ.INI" (0600) from sections: {"server", {{key, value}}}.
  void write_ini(const std::map<std::string, std::map<std::string, std::string>>& sections);

  // Runs the staged ZQAUT with the script front-end over `script` (lines
  // as documented in docs/screen.md) and the transcript in this drive;
  // returns the result; `transcript()` reads the JSON lines.
  RunResult run_terminal(const std::string& script,
                         const std::map<std::string, std::string>& env = {}, int timeout_s = 120);
  // The transcript lines written so far (UTF-8 JSON, one object a line).
  std::vector<std::string> transcript() const;
  std::string transcript_path() const;

 private:
  std::string root_;
};

}  // namespace zq::test
