/*
 * Checks who gets the drive lock, from this process and from forked children, and that a symbolic
 * link in place of the lock file is refused. The children matter because a second attempt inside
 * one process has an outcome of its own, held_by_process.
 */
#include "zq/drive_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "test_folder.h"

namespace zq {
namespace {

using zq::test::read_file;
using zq::test::TestFolder;
using zq::test::write_file;

// The outcome of taking the lock in a child process (the exit code).
int take_in_child() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    DriveLock lock;
    ::_exit(static_cast<int>(lock.take("C:\\ZQ")));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // -1 is outside the exit codes 0-255, so a child that died by a signal matches no outcome.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DriveLock, OneHolderPerDriveUntilItLetsGo) {
  TestFolder dir;
  DriveLock lock;
  ASSERT_EQ(lock.take("C:\\ZQ"), DriveLockOutcome::taken);
  EXPECT_EQ(read_file(dir.path("ZQ/ZQ.LCK")), std::to_string(::getpid()) + "\n");
  struct stat st{};
  ASSERT_EQ(::stat(dir.path("ZQ/ZQ.LCK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Another process is refused; this process (the library inside the
  // terminal) finds its own lock.
  EXPECT_EQ(take_in_child(), static_cast<int>(DriveLockOutcome::in_use));
  DriveLock inner;
  EXPECT_EQ(inner.take("C:\\ZQ"), DriveLockOutcome::held_by_process);
  // Releasing an object that never got the lock must not free the one held by `lock`; the next
  // child checks this.
  inner.release();
  EXPECT_EQ(take_in_child(), static_cast<int>(DriveLockOutcome::in_use));
  lock.release();
  EXPECT_EQ(take_in_child(), static_cast<int>(DriveLockOutcome::taken));
}

TEST(DriveLock, ALinkAsTheLockFileIsRefusedAndItsTargetKept) {
  TestFolder dir;
  write_file(dir.path("target"), "keep");
  std::filesystem::create_symlink(dir.path("target"), dir.path("ZQ/ZQ.LCK"));
  DriveLock lock;
  EXPECT_EQ(lock.take("C:\\ZQ"), DriveLockOutcome::failed);
  // The contents show that neither the truncation nor the process id went through the link.
  EXPECT_EQ(read_file(dir.path("target")), "keep");
  EXPECT_NE(read_file(dir.path("ZQ/PRG/ZQ.LOG")).find("it is a symbolic link"), std::string::npos);
}

}  // namespace
}  // namespace zq
