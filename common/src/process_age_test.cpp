// Which process a file's process id names (platform.h): run on every
// platform, since each reads a process's start its own way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "zq/platform.h"

namespace zq {
namespace {

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

constexpr std::int64_t kSecond = 1'000'000'000;

TEST(ProcessAge, AnIdNamesTheProcessOnlyInAFileWrittenSinceItStarted) {
  const long self = platform::process_id();
  const std::int64_t started = platform::process_start_ns(self);
  ASSERT_GT(started, 0);
  // In the wall clock's epoch and unit: this test process started a
  // moment ago.
  EXPECT_LE(started, now_ns() + kSecond);
  EXPECT_GT(started, now_ns() - 3600 * kSecond);
  EXPECT_TRUE(platform::process_named_at(self, now_ns()));
  // Written before this process started: the id was another process's.
  EXPECT_FALSE(platform::process_named_at(self, started - 60 * kSecond));
  // No such process.
  EXPECT_EQ(platform::process_start_ns(2147483600L), -1);
  EXPECT_FALSE(platform::process_named_at(2147483600L, now_ns()));
}

TEST(ProcessAge, AFilesLastWriteIsOnTheSameClock) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("zq-process-age-" + std::to_string(platform::process_id()));
  const std::int64_t before = now_ns();
  { std::ofstream(path) << "running=1\r\n"; }
  platform::FileInfo info;
  ASSERT_EQ(platform::file_info(path.string(), &info), 0);
  std::filesystem::remove(path);
  EXPECT_GE(info.modified_ns, before - 2 * kSecond);
  EXPECT_LE(info.modified_ns, now_ns() + 2 * kSecond);
}

}  // namespace
}  // namespace zq
