/*
 * Checks the start of the screen set and the running of a procedure by what reaches standard
 * output and by the fields left in the request. Every test gets its own temporary folder as drive
 * C, removed afterwards.
 */
#include "show_screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "zq/field.h"

namespace zq::terminal {
namespace {

namespace fs = std::filesystem;

// A drive with the terminal's set file and an empty screen script: the
// runtime is the real one, with its script front-end.
class ShowScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zq-show-screen-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "ZQ" / "PRG");
    ::setenv("ZQ_DRIVE_C", root_.c_str(), 1);
    std::ofstream(root_ / "script.txt") << "";
    ::setenv("ZQ_SCREEN", ("script:" + (root_ / "script.txt").string()).c_str(), 1);
    ::unsetenv("ZQ_SCREEN_LOG");
  }
  void TearDown() override { fs::remove_all(root_); }
  // Kept out of SetUp so that a test can also start without a set file.
  void write_set() { std::ofstream(root_ / "ZQ" / "PRG" / "ZQAUT.SET") << "[set]\npause_ms = 10\n"; }

  fs::path root_;
};

TEST_F(ShowScreen, UnknownProcedureWritesTheConsoleLineAndSetsZ) {
  write_set();
  TerminalState s{PathSettings{}};
  ASSERT_TRUE(start_screen_set(s));
  // A blank event first, so that the "Z" found below can only come from the failed call.
  set_event(s, ' ');
  ::testing::internal::CaptureStdout();
  show_screen(s, "NAO-EXISTE");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Dialog Error00003\n");
  EXPECT_EQ(event(s), 'Z');
  EXPECT_EQ(view(s.request.control_code), "C");
  EXPECT_EQ(trim_right(view(s.request.procedure_name)), "NAO-EXISTE");
}

TEST_F(ShowScreen, StartRequestCarriesVersionsControlAndSetName) {
  write_set();
  TerminalState s{PathSettings{}};
  ASSERT_TRUE(start_screen_set(s));
  const unsigned char* r = reinterpret_cast<const unsigned char*>(&s.request);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[2], 0);
  // Layout version 4 sits in the fourth byte behind three zero bytes, high byte first; interface
  // version 2 follows it.
  EXPECT_EQ(r[3], 4);
  EXPECT_EQ(r[4], 2);
  EXPECT_EQ(view(s.request.control_code), "N");
  const std::string set_name(view(s.request.set_name));
  // The name is 15 characters long once the doubled backslashes are read as single ones, so 241
  // spaces fill the field of 256.
  EXPECT_EQ(set_name, "C:\\ZQ\\PRG\\ZQAUT" + std::string(256 - 15, ' '));
}

TEST_F(ShowScreen, MissingSetFailsTheStartWithTheConsoleLine) {
  // write_set is not called, so the folder exists but holds no set file.
  TerminalState s{PathSettings{}};
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(start_screen_set(s));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Dialog Error00001\n");
}

}  // namespace
}  // namespace zq::terminal
