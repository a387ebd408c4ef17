/*
 * Checks the error log and the standard error output by running log_line and report_file_error
 * against a temporary drive, then reading back ZQ.LOG and what reached descriptor 2. The log
 * folder and the flag for who owns the terminal are shared by the whole process. The fixture sets
 * the folder again for each case but not the flag, so a case that turns the flag on must turn it
 * off before it ends.
 */
#include "zq/error_report.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "file_checks.h"
#include "test_folder.h"

namespace zq {
namespace {

using zq::test::read_file;
using zq::test::TestFolder;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A case with its own drive whose PRG folder holds the log.
class ErrorReport : public ::testing::Test {
 protected:
  // A case may leave another folder behind, as the last one does with C:\NOWHERE\, so the folder
  // is set anew each time.
  ErrorReport() { set_log_folder("C:\\ZQ\\PRG\\"); }
  std::string log() const { return read_file(dir.path("ZQ/PRG/ZQ.LOG")); }
  TestFolder dir;
};

TEST_F(ErrorReport, LogLinesFromParallelProcessesStayWhole) {
  set_log_folder("C:\\ZQ\\PRG");  // with or without the final backslash
  constexpr int kProcesses = 4, kLines = 300;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Each child inherits the log folder set above and opens the log by itself, so the lines
    // compete as those of separate programs would.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kLines; ++i)
        log_line("test", "process " + std::to_string(p) + " line " + std::to_string(i) + " " +
                             std::string(200, static_cast<char>('a' + p)));
      ::_exit(0);
    }
    children.push_back(pid);
  }
  // All children must have ended before the log is read, or the count of 4 * 300 = 1200 lines
  // could fall short.
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  const auto lines = lines_of(log());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kProcesses * kLines));
  // The group ([a-d]) takes one letter and \2{199} asks for 199 more of the same, 200 in all, so a
  // line mixed from two processes does not match.
  const std::regex whole(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[\d+\] test: process (\d) line \d+ ([a-d])\2{199})");
  for (const auto& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line.substr(0, 80);
    // Process 2 writes only 'c' ('a' + 2), so the number and the letters must come from the same
    // process.
    EXPECT_EQ(m[2].str()[0], 'a' + (m[1].str()[0] - '0'));
  }
}

TEST_F(ErrorReport, AFileErrorGoesToTheLogAndToStandardError) {
  set_screen_owns_terminal(false);
  ::testing::internal::CaptureStderr();
  report_file_error("ZQAUT.DTA", "C:\\ZQ\\PRG\\ZQAUT.DTA", FileStatus::no_file());
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string expected = "file ZQAUT.DTA (host path " + dir.path("ZQ/PRG/ZQAUT.DTA") +
                               "): status 35, " + std::string(FileStatus::no_file().meaning());
  EXPECT_EQ(err, expected + "\n");
  const std::string logged = log();
  // Searched for, not compared whole, because the log puts a time, a process number and a source
  // before the text.
  EXPECT_NE(logged.find(expected), std::string::npos);
  // Standard error is not a terminal here, so a screen that owns the
  // terminal does not silence it.
  set_screen_owns_terminal(true);
  ::testing::internal::CaptureStderr();
  report_file_error("X", "C:\\X", FileStatus::io_error());
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
  set_screen_owns_terminal(false);
}

TEST_F(ErrorReport, NothingReachesTheTerminalWhileTheScreenOwnsIt) {
  int master = -1, slave = -1;
  // A pseudo-terminal stands in for the screen: with its slave end as descriptor 2, standard error
  // is a terminal, which a captured stream is not.
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int saved = ::dup(2);
  ASSERT_EQ(::dup2(slave, 2), 2);
  set_screen_owns_terminal(true);
  report_file_error("HIDDEN.DTA", "C:\\HIDDEN.DTA", FileStatus::io_error());
  set_screen_owns_terminal(false);
  // The same call with the flag off must show; without it, an empty terminal would prove nothing
  // about the hidden message.
  report_file_error("SHOWN.DTA", "C:\\SHOWN.DTA", FileStatus::io_error());
  ::dup2(saved, 2);
  ::close(saved);
  ::close(slave);
  std::string seen;
  char buf[4096];
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  // The master end does not block, so once the output is drained read returns 0 or -1 and the loop
  // ends.
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) seen.append(buf, static_cast<std::size_t>(n));
  ::close(master);
  EXPECT_EQ(seen.find("HIDDEN.DTA"), std::string::npos);
  EXPECT_NE(seen.find("SHOWN.DTA"), std::string::npos);
  const std::string logged = log();
  EXPECT_NE(logged.find("HIDDEN.DTA"), std::string::npos);  // still in the log
}

// log_line returns quietly when the log cannot be opened, and report_file_error still goes on to
// standard error.
TEST_F(ErrorReport, AMissingLogFolderIsNoFailure) {
  set_log_folder("C:\\NOWHERE\\");
  log_line("test", "nothing to see");
  ::testing::internal::CaptureStderr();
  report_file_error("X", "C:\\X", FileStatus::io_error());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("status 30"), std::string::npos);
}

}  // namespace
}  // namespace zq
