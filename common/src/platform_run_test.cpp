// Helper programs run and waited for, and the scratch-folder services
// beside them (platform.h).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "file_checks.h"
#include "test_folder.h"
#include "zq/platform.h"

namespace zq {
namespace {

using zq::test::read_file;
using zq::test::TestFolder;

TEST(PlatformRun, FindsRunsWaitsAndStopsAProgram) {
  TestFolder dir;
  // On PATH: an executable file is found, a file that is not executable not.
  ASSERT_EQ(platform::create_folder(dir.path("bin")), 0);
  zq::test::write_file(dir.path("bin/zqtool"), "#!/bin/sh\n", 0755);
  zq::test::write_file(dir.path("bin/zqdata"), "", 0644);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path("empty") + ":" + dir.path("bin") + ":" + path).c_str(), 1);
  EXPECT_EQ(platform::find_program("zqtool"), dir.path("bin/zqtool"));
  EXPECT_EQ(platform::find_program("zqdata"), "");
  EXPECT_EQ(platform::find_program("bin/zqtool"), "") << "a name, not a path";
  ::setenv("PATH", path.c_str(), 1);

  const std::string log = dir.path("out.log");
  // The exit status; output and errors appended to the file.
  EXPECT_EQ(platform::run_and_wait("/bin/sh", {"-c", "echo um; echo dois >&2; exit 3"}, log, 10), 3);
  EXPECT_EQ(platform::run_and_wait("/bin/sh", {"-c", "echo tres"}, log, 10), 0);
  EXPECT_EQ(read_file(log), "um\ndois\ntres\n");
  // A program that is not there, or ends by a signal.
  EXPECT_EQ(platform::run_and_wait(dir.path("nothing"), {}, "", 10), -1);
  EXPECT_EQ(platform::run_and_wait("/bin/sh", {"-c", "kill -9 $$"}, "", 10), -1);
  // Out of time: the program and what it started are stopped.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::run_and_wait("/bin/sh", {"-c", "sleep 30 & sleep 30"}, "", 1), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

TEST(PlatformRun, ScratchFoldersAndFileUrls) {
  TestFolder dir;
  ASSERT_EQ(platform::create_folder(dir.path("tree")), 0);
  ASSERT_EQ(platform::create_folder(dir.path("tree/sub")), 0);
  zq::test::write_file(dir.path("tree/sub/f"), "x");
  EXPECT_EQ(platform::remove_tree(dir.path("tree")), 0);
  EXPECT_FALSE(platform::file_exists(dir.path("tree")));
  EXPECT_EQ(platform::remove_tree(dir.path("tree")), 0) << "nothing to remove";
  EXPECT_EQ(platform::absolute_path("/a/b"), "/a/b");
  EXPECT_EQ(platform::absolute_path("C:\\ZQ\\x.pdf"), dir.root() + "/ZQ/x.pdf");
  EXPECT_EQ(platform::file_url("/tmp/Relatório jan#1.html"),
            "file:///tmp/Relat%C3%B3rio%20jan%231.html");
  EXPECT_FALSE(platform::temp_folder().empty());
}

}  // namespace
}  // namespace zq
