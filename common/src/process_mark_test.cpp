// The start mark of a process (platform.h), on every platform: each reads
// it its own way.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "zq/platform.h"

namespace zq {
namespace {

TEST(ProcessMark, StaysWhileTheProcessRunsAndIsNoneForNoProcess) {
  const long self = platform::process_id();
  const std::uint64_t mark = platform::process_start_mark(self);
  ASSERT_NE(mark, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(platform::process_start_mark(self), mark);
  EXPECT_EQ(platform::process_start_mark(2147483600L), 0u);
}

}  // namespace
}  // namespace zq
