// Keyed files on a full disk and on a read-only file system. Both need a
// small file system of their own, which only root can mount; elsewhere the
// cases are skipped (the read-only case then falls back on file modes in
// keyed_file_test.cpp).
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_folder.h"
#include "zq/keyed_file.h"

namespace zq {
namespace {

using zq::testing::code;
using zq::testing::all_records;
using zq::testing::exists;
using zq::testing::TestFolder;

// The base keeps the number at eight digits for n from 0 to 89,999,999, so the record stays 58
// bytes: amb(7) starts with 10000007. Another n gives another number.
std::string amb(int n) {
  std::string r(58, ' ');
  const std::string c = std::to_string(10000000 + n);
  r.replace(0, 8, c);
  r.replace(8, 12, "PROCEDIMENTO");
  return r;
}

// Gives each test a tmpfs of 256 KB mounted inside its own temporary folder, so that filling it or
// making it read-only touches nothing else.
class KeyedFileFault : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    folder_ = dir_.path("DTA");
    std::filesystem::create_directories(folder_);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=256k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, hence the flag. It comes before dir_ is destroyed,
    // and MNT_DETACH unmounts even while a file there is open.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  void make_read_only() {
    // The kernel refuses this while a file there is open for writing, so close the keyed file
    // first.
    ASSERT_EQ(::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=256k"), 0)
        << std::strerror(errno);
  }
  TestFolder dir_;
  std::string folder_;
  bool mounted_ = false;
};

TEST_F(KeyedFileFault, AFullDiskFailsTheBulkBuildWith30AndKeepsTheOldFile) {
  const std::string path = folder_ + "/AMB.DTA";
  KeyedFile f(path, layouts::amb);
  ASSERT_EQ(code(f.open_bulk()), "00");
  for (int n = 0; n < 10; ++n) ASSERT_TRUE(f.write(amb(n)).is_ok());
  ASSERT_EQ(code(f.close()), "00");
  const auto old_records = all_records(path, layouts::amb);
  ASSERT_EQ(old_records.size(), 10u);

  ASSERT_EQ(code(f.open_bulk()), "00");
  // That is 20000 * 58 = 1,160,000 bytes against 262,144, yet each write must succeed: the failure
  // is expected from close() alone.
  for (int n = 0; n < 20000; ++n) ASSERT_TRUE(f.write(amb(n)).is_ok());  // far more than 256 KB
  EXPECT_EQ(code(f.close()), "30");
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(all_records(path, layouts::amb), old_records);
  EXPECT_FALSE(exists(path + ".build"));
}

TEST_F(KeyedFileFault, AFullDiskFailsAnInputOutputWriteWith30AndKeepsTheRecordsWritten) {
  const std::string path = folder_ + "/AMB.DTA";
  KeyedFile f(path, layouts::amb);
  // Input-output needs an existing file; opening for output and closing leaves an empty one.
  ASSERT_EQ(code(f.open(OpenMode::output)), "00");
  ASSERT_EQ(code(f.close()), "00");
  ASSERT_EQ(code(f.open(OpenMode::input_output)), "00");
  // Both the count of stored records and the number of the next, so after the loop it names the
  // record that failed.
  int written = 0;
  FileStatus st;
  while ((st = f.write(amb(written))).is_ok()) ++written;
  EXPECT_EQ(code(st), "30");
  EXPECT_GT(written, 0);
  EXPECT_TRUE(f.write(amb(written)).is_serious());  // still full: the same status, no crash
  (void)f.close();
  // Every write that returned "00" is there.
  EXPECT_EQ(static_cast<int>(all_records(path, layouts::amb).size()), written);
}

TEST_F(KeyedFileFault, AReadOnlyFileSystemOpensForInputOnly) {
  const std::string path = folder_ + "/AMB.DTA";
  {
    KeyedFile f(path, layouts::amb);
    ASSERT_EQ(code(f.open_bulk()), "00");
    ASSERT_EQ(code(f.write(amb(1))), "00");
    ASSERT_EQ(code(f.close()), "00");
  }
  make_read_only();
  KeyedFile f(path, layouts::amb);
  // A failed open leaves the object closed, so the same one can try the next mode.
  EXPECT_EQ(code(f.open(OpenMode::input_output)), "37");
  EXPECT_EQ(code(f.open(OpenMode::output)), "37");
  EXPECT_EQ(code(f.open_bulk()), "37");
  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  std::string r = amb(1);
  EXPECT_EQ(code(f.read(0, std::span<char>(r))), "00");
}

}  // namespace
}  // namespace zq
