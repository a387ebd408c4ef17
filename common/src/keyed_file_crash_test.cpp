// Keyed files and a process that dies: a write that returned "00" in
// input-output mode is in the file; a bulk build killed at any point leaves
// the previous file whole.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "file_checks.h"
#include "test_folder.h"
#include "zq/keyed_file.h"

namespace zq {
namespace {

using zq::test::all_records;
using zq::test::exists;
using zq::test::TestFolder;

std::string beneficiary(long n) {
  std::string r(97, ' ');
  const std::string cpf = std::to_string(10000000000L + n);
  r.replace(0, 11, cpf);
  r.replace(11, 6, "NOME " + std::to_string(n % 10));
  return r;
}

off_t size_of(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Forks a child that runs `body`, which calls `ready()` at the point where
// the parent may kill it; returns once the child has called it (or ended).
template <class Body>
pid_t start_child(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int ready_fd = fds[1];
    body([ready_fd] {
      const char go = 'x';
      if (::write(ready_fd, &go, 1) != 1) ::_exit(3);
    });
    ::_exit(0);
  }
  ::close(fds[1]);
  char c = 0;
  if (pid > 0 && ::read(fds[0], &c, 1) != 1) ADD_FAILURE() << "the child ended before it was ready";
  ::close(fds[0]);
  return pid;
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
}

TEST(KeyedFileCrash, WritesThatReturnedOkSurviveAKilledProcess) {
  TestFolder dir;
  const std::string path = dir.path("HON.DTA");
  {
    KeyedFile f(path, layouts::beneficiaries);
    ASSERT_EQ(f.open(OpenMode::output).code(), "00");
    ASSERT_EQ(f.close().code(), "00");
  }
  const pid_t pid = start_child([&](auto ready) {
    KeyedFile f(path, layouts::beneficiaries);
    if (!f.open(OpenMode::input_output).is_ok()) ::_exit(1);
    for (long n = 0; n < 20; ++n)
      if (f.write(beneficiary(n)).code() != "00") ::_exit(2);
    ready();
    ::pause();  // still open, never closed
  });
  ASSERT_GT(pid, 0);
  kill_and_reap(pid);
  const auto records = all_records(path, layouts::beneficiaries);
  ASSERT_EQ(records.size(), 20u);
  EXPECT_EQ(records[7], beneficiary(7));
  // The next input-output session folds the killed one's log into the
  // file and leaves a single file behind.
  KeyedFile f(path, layouts::beneficiaries);
  ASSERT_EQ(f.open(OpenMode::input_output).code(), "00");
  ASSERT_EQ(f.write(beneficiary(99)).code(), "00");
  ASSERT_EQ(f.close().code(), "00");
  EXPECT_FALSE(exists(path + "-wal"));
  EXPECT_FALSE(exists(path + "-shm"));
  EXPECT_EQ(all_records(path, layouts::beneficiaries).size(), 21u);
}

// Where the build is killed: while records are written, or while close()
// stores them in the file.
enum class KillPoint { writing, closing };

class KeyedFileBulkCrash : public ::testing::TestWithParam<KillPoint> {};

TEST_P(KeyedFileBulkCrash, AKilledBulkBuildLeavesTheOldFileWhole) {
  TestFolder dir;
  const std::string path = dir.path("BEN.DTA");
  const std::string build = path + ".build";
  {
    KeyedFile f(path, layouts::beneficiaries);
    ASSERT_EQ(f.open_bulk().code(), "00");
    for (long n : {5, 1, 3}) ASSERT_EQ(f.write(beneficiary(n)).code(), "00");
    ASSERT_EQ(f.close().code(), "00");
  }
  const auto old_records = all_records(path, layouts::beneficiaries);
  ASSERT_EQ(old_records.size(), 3u);

  const pid_t pid = start_child([&](auto ready) {
    KeyedFile f(path, layouts::beneficiaries);
    if (!f.open_bulk().is_ok()) ::_exit(1);
    long n = 0;
    if (GetParam() == KillPoint::writing) {
      for (; n < 1000; ++n) (void)f.write(beneficiary(n));
      ready();
      for (;; ++n) (void)f.write(beneficiary(n % 5'000'000));  // until killed
    }
    for (; n < 400'000; ++n) (void)f.write(beneficiary(n));
    ready();
    (void)f.close();
  });
  ASSERT_GT(pid, 0);
  if (GetParam() == KillPoint::closing) {
    // Kill once the build file grows: records are being stored.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (size_of(build) < 256 * 1024 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill_and_reap(pid);

  EXPECT_EQ(all_records(path, layouts::beneficiaries), old_records);
  // The next build starts afresh over the remains of the killed one.
  KeyedFile f(path, layouts::beneficiaries);
  ASSERT_EQ(f.open_bulk().code(), "00");
  ASSERT_EQ(f.write(beneficiary(42)).code(), "00");
  ASSERT_EQ(f.close().code(), "00");
  EXPECT_EQ(all_records(path, layouts::beneficiaries), std::vector<std::string>{beneficiary(42)});
  EXPECT_FALSE(exists(build));
}

INSTANTIATE_TEST_SUITE_P(KillPoints, KeyedFileBulkCrash,
                         ::testing::Values(KillPoint::writing, KillPoint::closing),
                         [](const auto& info) {
                           return info.param == KillPoint::writing ? std::string("WhileWriting")
                                                                   : std::string("WhileClosing");
                         });

}  // namespace
}  // namespace zq
