// Files when the disk fails them: full, failing reads, failing syncs
// (injected, so they run on any machine), a read-only file system (a small
// file system of its own, which only root can mount), and keyed files
// damaged on disk (cut short, a bit flipped). Each gives a clear status:
// never a crash, never a record other than the one written.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_faults.h"
#include "file_checks.h"
#include "test_folder.h"
#include "zq/error_report.h"
#include "zq/keyed_file.h"
#include "zq/line_file.h"
#include "zq/relative_file.h"

namespace zq {
namespace {

using platform::FileOp;
using zq::test::all_records;
using zq::test::code;
using zq::test::exists;
using zq::test::FileFaults;
using zq::test::read_file;
using zq::test::TestFolder;
using zq::test::write_file;

std::string amb(int n) {
  std::string r(58, ' ');
  const std::string c = std::to_string(10000000 + n);
  r.replace(0, 8, c);
  r.replace(8, 12, "PROCEDIMENTO");
  r.replace(40, 8, c);  // the rest of the record tells the number again
  return r;
}

// A bulk-built AMB.DTA of `count` records.
void build(const std::string& path, int count) {
  KeyedFile f(path, layouts::amb);
  ASSERT_EQ(code(f.open_bulk()), "00");
  for (int n = 0; n < count; ++n) ASSERT_TRUE(f.write(amb(n)).is_ok());
  ASSERT_EQ(code(f.close()), "00");
}

class KeyedFileFault : public ::testing::Test {
 protected:
  TestFolder dir_;
  std::string path_ = dir_.path("AMB.DTA");
};

TEST_F(KeyedFileFault, AFullDiskFailsTheBulkBuildWith30AndKeepsTheOldFile) {
  build(path_, 10);
  const auto old_records = all_records(path_, layouts::amb);
  ASSERT_EQ(old_records.size(), 10u);

  FileFaults faults(dir_.root());
  faults.disk_full_after(256 * 1024);
  KeyedFile f(path_, layouts::amb);
  ASSERT_EQ(code(f.open_bulk()), "00");
  for (int n = 0; n < 20000; ++n) ASSERT_TRUE(f.write(amb(n)).is_ok());  // far more than 256 KiB
  EXPECT_EQ(code(f.close()), "30");
  EXPECT_FALSE(f.is_open());
  EXPECT_GT(faults.injected(), 0);
  faults.heal();
  EXPECT_EQ(all_records(path_, layouts::amb), old_records);
  EXPECT_FALSE(exists(path_ + ".build"));
}

TEST_F(KeyedFileFault, AFullDiskFailsAnInputOutputWriteWith30AndKeepsTheRecordsWritten) {
  KeyedFile f(path_, layouts::amb);
  ASSERT_EQ(code(f.open(OpenMode::output)), "00");
  ASSERT_EQ(code(f.close()), "00");
  ASSERT_EQ(code(f.open(OpenMode::input_output)), "00");
  FileFaults faults(dir_.root());
  faults.disk_full_after(64 * 1024);
  int written = 0;
  FileStatus st;
  while (written < 100000 && (st = f.write(amb(written))).is_ok()) ++written;
  EXPECT_EQ(code(st), "30");
  EXPECT_GT(written, 0);
  EXPECT_TRUE(f.write(amb(written)).is_serious());  // still full: the same status, no crash
  faults.heal();
  (void)f.close();
  // Every write that returned "00" is there.
  EXPECT_EQ(static_cast<int>(all_records(path_, layouts::amb).size()), written);
}

TEST_F(KeyedFileFault, AFailingSyncFailsTheBuildWith30AndKeepsTheOldFile) {
  build(path_, 10);
  const auto old_records = all_records(path_, layouts::amb);
  for (const bool bulk : {true, false}) {
    SCOPED_TRACE(bulk ? "bulk build" : "output");
    FileFaults faults(dir_.root());
    faults.fail(FileOp::sync, EIO);
    KeyedFile f(path_, layouts::amb);
    ASSERT_EQ(code(bulk ? f.open_bulk() : f.open(OpenMode::output)), bulk ? "00" : "30");
    if (bulk) {
      ASSERT_TRUE(f.write(amb(99)).is_ok());
      EXPECT_EQ(code(f.close()), "30");
    }
    faults.heal();
    EXPECT_EQ(all_records(path_, layouts::amb), old_records);
    EXPECT_FALSE(exists(path_ + ".build"));
  }
}

// A scratch file (the terminal's list being typed) is made, renamed into
// place and written without a sync: a disk whose syncs fail does not stop
// it, and the run reads back what it wrote.
TEST_F(KeyedFileFault, AScratchFileIsMadeAndWrittenWithoutASync) {
  build(path_, 10);
  FileFaults faults(dir_.root());
  faults.fail(FileOp::sync, EIO);
  KeyedFile f(path_, layouts::amb);
  ASSERT_EQ(code(f.open(OpenMode::output, FileUse::scratch)), "00");
  ASSERT_EQ(code(f.close()), "00");
  ASSERT_EQ(code(f.open(OpenMode::input_output, FileUse::scratch)), "00");
  ASSERT_EQ(code(f.write(amb(7))), "00");
  ASSERT_EQ(code(f.close()), "00");
  // The same file kept: its output open syncs, and fails.
  EXPECT_EQ(code(f.open(OpenMode::output)), "30");
  faults.heal();
  EXPECT_EQ(all_records(path_, layouts::amb), std::vector<std::string>{amb(7)});
  for (const char* side : {".build", "-wal", "-shm", "-journal"}) EXPECT_FALSE(exists(path_ + side)) << side;
}

TEST_F(KeyedFileFault, AFailingReadGives30AndTheFileReadsAgainOnceTheDiskDoes) {
  build(path_, 2000);
  KeyedFile f(path_, layouts::amb);
  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  FileFaults faults(dir_.root());
  faults.fail(FileOp::read, EIO);
  std::string r = amb(1500);
  FileStatus st = f.read(0, std::span<char>(r));
  int reads = 0;
  // Pages already in the cache may still be read: the first read that
  // needs the disk fails.
  for (int n = 1999; st.is_ok() && n >= 0; --n, ++reads) {
    r = amb(n);
    st = f.read(0, std::span<char>(r));
  }
  EXPECT_EQ(code(st), "30");
  faults.heal();
  (void)f.close();
  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  r = amb(1500);
  EXPECT_EQ(code(f.read(0, std::span<char>(r))), "00");
  EXPECT_EQ(r, amb(1500));
}

// ---- Line and relative files ----------------------------------------------

TEST(LineAndRelativeFileFault, EachFailureGives30) {
  TestFolder dir;
  {
    SCOPED_TRACE("a line file on a full disk");
    FileFaults faults(dir.root());
    faults.disk_full_after(1000);
    LineWriter w("C:\\OUT.TXT");
    ASSERT_EQ(code(w.open()), "00");
    FileStatus st;
    for (int n = 0; n < 10000 && st.is_ok(); ++n) st = w.write(std::string(98, 'x'));
    EXPECT_EQ(code(w.close()), "30");
  }
  write_file(dir.path("IN.TXT"), std::string(300000, 'y') + "\r\n");
  {
    SCOPED_TRACE("a line file whose reads fail");
    FileFaults faults(dir.root());
    faults.reads_fail_after(100000);
    LineReader r("C:\\IN.TXT", 10);
    ASSERT_EQ(code(r.open()), "00");
    std::string line(10, ' ');
    EXPECT_EQ(code(r.read(std::span<char>(line))), "30");
    EXPECT_EQ(code(r.read(std::span<char>(line))), "46");
  }
  {
    SCOPED_TRACE("a relative file whose sync fails");
    RelativeFile f("C:\\ZQXFR.DTA", 24);
    ASSERT_EQ(code(f.open(OpenMode::output)), "00");
    ASSERT_EQ(code(f.close()), "00");
    ASSERT_EQ(code(f.open(OpenMode::input_output)), "00");
    FileFaults faults(dir.root());
    faults.fail(FileOp::sync, EIO);
    EXPECT_EQ(code(f.write(1, std::string(24, 'r'))), "30");
    EXPECT_EQ(code(f.close()), "30");
  }
  {
    SCOPED_TRACE("a relative file on a full disk");
    RelativeFile f("C:\\ZQXFR.DTA", 24);
    FileFaults faults(dir.root());
    faults.fail(FileOp::write, ENOSPC);
    ASSERT_EQ(code(f.open(OpenMode::output)), "00");
    EXPECT_EQ(code(f.write(1, std::string(24, 'r'))), "30");
    (void)f.close();
  }
}

// ---- Files damaged on disk ------------------------------------------------

enum class Damage { cut_to_header, cut_in_half, last_page_missing, flip_in_header, flip_in_schema,
                    flip_in_later_pages, flip_in_a_key, flip_in_a_record };

struct DamageCase {
  const char* name;
  Damage damage;
};

class KeyedFileDamage : public ::testing::TestWithParam<DamageCase> {
 protected:
  TestFolder dir_;
  std::string path_ = dir_.path("AMB.DTA");
};

// Reads every record the damaged file gives, by key and in key order: each
// is the record written or the read fails with a clear status.
TEST_P(KeyedFileDamage, GivesAClearStatusNeverACrashNorAnotherRecord) {
  constexpr int kRecords = 3000;
  build(path_, kRecords);
  std::string bytes = read_file(path_);
  ASSERT_GT(bytes.size(), 64u * 1024);
  const std::size_t page = 4096;
  switch (GetParam().damage) {
    case Damage::cut_to_header: bytes.resize(100); break;
    case Damage::cut_in_half: bytes.resize(bytes.size() / 2 / page * page); break;
    case Damage::last_page_missing: bytes.resize(bytes.size() - page); break;
    case Damage::flip_in_header: bytes[16] ^= 0x01; break;  // the page size
    case Damage::flip_in_schema: bytes[page - 200] ^= 0x01; break;  // page 1: the table's definition
    case Damage::flip_in_later_pages:  // the pages' own headers and pointers
      for (std::size_t at = bytes.size() / 2 / page * page + 3; at < bytes.size(); at += page)
        bytes[at] ^= 0x10;
      break;
    case Damage::flip_in_a_key:
      bytes[bytes.rfind("10002002PROCEDIMENTO") + 7] ^= 0x01;
      break;
    case Damage::flip_in_a_record:
      bytes[bytes.rfind("10002002PROCEDIMENTO") + 12] ^= 0x01;
      break;
  }
  write_file(path_, bytes);

  KeyedFile f(path_, layouts::amb);
  const FileStatus opened = f.open(OpenMode::input);
  if (!opened.is_ok()) {
    EXPECT_TRUE(code(opened) == "30" || code(opened) == "39") << code(opened);
    return;
  }
  for (int n = 0; n < kRecords; n += 7) {
    std::string r = amb(n);
    const FileStatus st = f.read(0, std::span<char>(r));
    if (st.is_ok()) {
      EXPECT_EQ(r, amb(n));
    } else {  // not found: the damage took the record away
      EXPECT_TRUE(code(st) == "23" || code(st) == "30") << code(st);
    }
  }
  std::string r(58, ' ');
  FileStatus st;
  int n = 0;
  while ((st = f.read_next(std::span<char>(r))).is_ok() && n < kRecords) {
    // In key order, records may be missing, never different.
    EXPECT_EQ(r, amb(std::stoi(r.substr(0, 8)) - 10000000));
    ++n;
  }
  EXPECT_TRUE(code(st) == "10" || code(st) == "30" || code(st) == "46") << code(st);
  (void)f.close();
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, KeyedFileDamage,
    ::testing::Values(DamageCase{"CutToItsHeader", Damage::cut_to_header},
                      DamageCase{"CutInHalf", Damage::cut_in_half},
                      DamageCase{"LastPageMissing", Damage::last_page_missing},
                      DamageCase{"BitFlippedInTheHeader", Damage::flip_in_header},
                      DamageCase{"BitFlippedInTheSchema", Damage::flip_in_schema},
                      DamageCase{"BitFlippedInLaterPageHeaders", Damage::flip_in_later_pages},
                      // The record's check value finds these two.
                      DamageCase{"BitFlippedInAKey", Damage::flip_in_a_key},
                      DamageCase{"BitFlippedInARecord", Damage::flip_in_a_record}),
    [](const auto& info) { return std::string(info.param.name); });

// Records written and rewritten one at a time carry their check value too:
// a flipped bit in one gives "30" for it, by key and in key order, with a
// line naming the file; the others read as written.
TEST(KeyedFileDamageOneAtATime, ARecordWrittenOrRewrittenIsCheckedOnEveryRead) {
  TestFolder dir;
  std::filesystem::create_directories(dir.path("ZQ/PRG"));
  set_log_folder("C:\\ZQ\\PRG\\");
  const std::string path = dir.path("AMB.DTA");
  {
    KeyedFile f(path, layouts::amb);
    ASSERT_EQ(code(f.open(OpenMode::output)), "00");
    for (int n = 0; n < 3; ++n) ASSERT_EQ(code(f.write(amb(n))), "00");
    ASSERT_EQ(code(f.close()), "00");
    ASSERT_EQ(code(f.open(OpenMode::input_output)), "00");
    std::string changed = amb(1);
    changed.replace(20, 6, "MUDADO");
    ASSERT_EQ(code(f.rewrite(changed)), "00");
    ASSERT_EQ(code(f.write(amb(3))), "00");
    ASSERT_EQ(code(f.close()), "00");
  }
  std::string changed = amb(1);
  changed.replace(20, 6, "MUDADO");
  // The whole record is found only in the record's own bytes: its keys are
  // stored apart, each without the other.
  for (const auto& [bad, damaged] : {std::pair{1, changed}, std::pair{3, amb(3)}}) {
    SCOPED_TRACE(bad);
    const std::string bytes = read_file(path);
    std::string flipped = bytes;
    const auto at = flipped.rfind(damaged);
    ASSERT_NE(at, std::string::npos);
    flipped[at + 22] ^= 0x04;
    write_file(path, flipped);
    KeyedFile f(path, layouts::amb);
    ASSERT_EQ(code(f.open(OpenMode::input)), "00");
    for (int n = 0; n < 4; ++n) {
      std::string r = amb(n);
      EXPECT_EQ(code(f.read(0, std::span<char>(r))), n == bad ? "30" : "00") << n;
    }
    ASSERT_EQ(code(f.start(0, Position::greater_or_equal, amb(0))), "00");
    std::string r(58, ' ');
    for (int n = 0; n < bad; ++n) EXPECT_EQ(code(f.read_next(std::span<char>(r))), "00");
    EXPECT_EQ(code(f.read_next(std::span<char>(r))), "30");
    EXPECT_EQ(code(f.read_next(std::span<char>(r))), "46");
    (void)f.close();
    write_file(path, bytes);
  }
  const std::string log = read_file(dir.path("ZQ/PRG/ZQ.LOG"));
  EXPECT_NE(log.find(path + " (" + path + "): damaged: a record that fails its check value"),
            std::string::npos)
      << log;
}

// ---- A read-only file system ------------------------------------------------

TEST(KeyedFileReadOnlyDisk, OpensForInputOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TestFolder dir;
  const std::string folder = dir.path("DTA");
  std::filesystem::create_directories(folder);
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{folder};
  const std::string path = folder + "/AMB.DTA";
  build(path, 1);
  ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=256k"), 0)
      << std::strerror(errno);
  KeyedFile f(path, layouts::amb);
  EXPECT_EQ(code(f.open(OpenMode::input_output)), "37");
  EXPECT_EQ(code(f.open(OpenMode::output)), "37");
  EXPECT_EQ(code(f.open_bulk()), "37");
  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  std::string r = amb(0);
  EXPECT_EQ(code(f.read(0, std::span<char>(r))), "00");
}

}  // namespace
}  // namespace zq
