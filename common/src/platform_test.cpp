#include "zq/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <regex>
#include <thread>

#include "test_folder.h"

namespace zq {
namespace {

using zq::testing::exists;
using zq::testing::read_bytes;
using zq::testing::TestFolder;
using zq::testing::write_bytes;

TEST(Platform, FileSystemServicesUseTheDriveAndReturnZeroForSuccess) {
  TestFolder dir;
  EXPECT_EQ(platform::create_folder("C:\\ZQ\\TX\\"), 0);
  EXPECT_TRUE(exists(dir.path("ZQ/TX")));
  EXPECT_NE(platform::create_folder("C:\\ZQ\\TX"), 0);          // exists already
  EXPECT_NE(platform::create_folder("C:\\NO\\SUCH\\PARENT"), 0);  // parent missing
  write_bytes(dir.path("ZQ/TX/0012.REQ"), "x");
  EXPECT_EQ(platform::file_exists("C:\\ZQ\\TX\\0012.REQ"), 0);
  EXPECT_EQ(platform::file_exists(dir.path("ZQ/TX/0012.REQ")), 0);
  EXPECT_NE(platform::file_exists("C:\\ZQ\\TX\\0013.REQ"), 0);
  EXPECT_EQ(platform::rename_file("C:\\ZQ\\TX\\0012.REQ", "C:\\ZQ\\TX\\0012.AUT"), 0);
  EXPECT_TRUE(exists(dir.path("ZQ/TX/0012.AUT")));
  EXPECT_EQ(platform::delete_file("C:\\ZQ\\TX\\0012.AUT"), 0);
  EXPECT_NE(platform::delete_file("C:\\ZQ\\TX\\0012.AUT"), 0);
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  EXPECT_EQ(platform::change_folder("C:\\ZQ\\TX"), 0);
  char now[4096];
  ASSERT_NE(::getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::string(now), dir.path("ZQ/TX"));
  EXPECT_NE(platform::change_folder("C:\\NOWHERE"), 0);
  ASSERT_EQ(::chdir(before), 0);
}

TEST(Platform, FileModesForSecrets) {
  TestFolder dir;
  write_bytes(dir.path("ZQ/PRG/ZQ.INI"), "x", 0644);
  EXPECT_TRUE(platform::readable_by_others("C:\\ZQ\\PRG\\ZQ.INI"));
  EXPECT_EQ(platform::make_owner_only("C:\\ZQ\\PRG\\ZQ.INI"), 0);
  EXPECT_FALSE(platform::readable_by_others("C:\\ZQ\\PRG\\ZQ.INI"));
  struct stat st{};
  ASSERT_EQ(::stat(dir.path("ZQ/PRG/ZQ.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(platform::readable_by_others("C:\\NONE"));
  EXPECT_NE(platform::make_owner_only("C:\\NONE"), 0);
}

TEST(Platform, LocalDateAndTimestamp) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char expected[16];
  std::strftime(expected, sizeof expected, "%Y%m%d", &tm);
  EXPECT_EQ(platform::local_date(), expected);  // (fails only across midnight)
  EXPECT_TRUE(std::regex_match(platform::local_timestamp(),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

// Waits for the child's report file.
std::string wait_for(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!exists(path) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return read_bytes(path);
}

TEST(Platform, StartDetachedGivesTheProgramItsOwnSessionAndNothingInherited) {
  TestFolder dir;
  const std::string out = dir.path("child.txt");
  ::setenv("ZQ_TEST_CHILD_OUT", out.c_str(), 1);  // the environment is inherited
  // A descriptor without close-on-exec must still not reach the program.
  const int leak = ::open("/dev/zero", O_RDONLY);
  ASSERT_GE(leak, 3);
  ASSERT_EQ(platform::start_detached(ZQ_TEST_CHILD), 0);
  ::close(leak);
  const std::string report = wait_for(out);
  EXPECT_NE(report.find("sid own\n"), std::string::npos) << report;
  EXPECT_NE(report.find("fd 0 /dev/null\n"), std::string::npos) << report;
  EXPECT_NE(report.find("fd 1 /dev/null\n"), std::string::npos) << report;
  EXPECT_NE(report.find("fd 2 /dev/null\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("/dev/zero"), std::string::npos) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 4) << report;
  // Once it has ended, the reaper collects it: no child is left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    platform::reap_ended_children();
    errno = 0;
    if (::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "child not reaped";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(Platform, StartDetachedFailsForAProgramThatCannotRun) {
  TestFolder dir;
  write_bytes(dir.path("ZQ/PRG/NOTEXEC.EXE"), "#!/bin/sh\nexit 0\n", 0644);
  EXPECT_NE(platform::start_detached("C:\\ZQ\\PRG\\MISSING.EXE"), 0);
  EXPECT_NE(platform::start_detached("C:\\ZQ\\PRG\\NOTEXEC.EXE"), 0);
  EXPECT_NE(platform::start_detached(dir.root()), 0);  // a folder
  // The failed children were reaped at once.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Platform, LibrariesLoadFindSymbolsAndRelease) {
  std::string error;
  platform::LibraryHandle lib = platform::load_library("libm.so.6", &error);
  ASSERT_NE(lib, nullptr) << error;
  auto* cosine = reinterpret_cast<double (*)(double)>(platform::find_symbol(lib, "cos", &error));
  ASSERT_NE(cosine, nullptr) << error;
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(platform::find_symbol(lib, "no_such_symbol_here", &error), nullptr);
  EXPECT_NE(error.find("no_such_symbol_here"), std::string::npos);
  platform::release_library(lib);
  error.clear();
  EXPECT_EQ(platform::load_library("C:\\ZQ\\PRG\\NONE.DLL", &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(platform::find_symbol(nullptr, "cos", &error), nullptr);
}

}  // namespace
}  // namespace zq
