/*
 * Checks RelativeFile through the two-character status that each call gives and through the raw
 * bytes left on disk. Each test works in its own TestFolder, opens a file in a given mode and then
 * makes calls which that mode, the record number or the file's length rules out. Records have a
 * fixed length and are numbered from 1, with nothing between them in the file.
 */
#include "zq/relative_file.h"

#include <gtest/gtest.h>

#include "file_checks.h"
#include "test_folder.h"

namespace zq {
namespace {

using zq::test::read_file;
using zq::test::code;
using zq::test::TestFolder;
using zq::test::write_file;

TEST(RelativeFile, RecordNSitsAtOffsetNMinusOneTimesTheLength) {
  TestFolder dir;
  const std::string path = dir.path("SFTP.DTA");
  RelativeFile f(path, 24);
  ASSERT_EQ(code(f.open(OpenMode::output)), "00");
  const std::string one(24, 'A'), two(24, 'B');
  EXPECT_EQ(code(f.write(1, one)), "00");
  EXPECT_EQ(code(f.write(2, two)), "00");
  // Record 1 exists already, so a second write to it is turned down and the first content stays,
  // as the byte comparison after close confirms.
  EXPECT_EQ(code(f.write(1, two)), "22");
  std::string r(24, ' ');
  EXPECT_EQ(code(f.read(1, std::span<char>(r))), "47");
  ASSERT_EQ(code(f.close()), "00");
  EXPECT_EQ(read_file(path), one + two);

  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  EXPECT_EQ(code(f.read(2, std::span<char>(r))), "00");
  EXPECT_EQ(r, two);
  // The file holds 48 bytes, records 1 and 2: number 3 lies past the end, 0 before the start, and
  // both give 23.
  EXPECT_EQ(code(f.read(3, std::span<char>(r))), "23");
  EXPECT_EQ(code(f.read(0, std::span<char>(r))), "23");
  EXPECT_EQ(code(f.write(3, one)), "48");
  EXPECT_EQ(code(f.rewrite(1, one)), "49");
  EXPECT_EQ(code(f.open(OpenMode::input)), "41");
  ASSERT_EQ(code(f.close()), "00");
  EXPECT_EQ(code(f.close()), "42");
  EXPECT_EQ(code(f.read(1, std::span<char>(r))), "47");
}

TEST(RelativeFile, RewriteInInputOutputReplacesTheRecordInPlace) {
  TestFolder dir;
  const std::string path = dir.path("ZQAUT.DTA");
  write_file(path, std::string(94, '1') + std::string(94, '2'));
  RelativeFile f(path, 94);
  ASSERT_EQ(code(f.open(OpenMode::input_output)), "00");
  EXPECT_EQ(code(f.rewrite(1, std::string(94, 'X'))), "00");
  EXPECT_EQ(code(f.rewrite(3, std::string(94, 'Y'))), "23");
  // The 188 bytes end after record 2, so rewrite finds no record 3 while write adds it at offset
  // 188.
  EXPECT_EQ(code(f.write(3, std::string(94, '3'))), "00");
  // Data is in the file at once, before close.
  EXPECT_EQ(read_file(path), std::string(94, 'X') + std::string(94, '2') + std::string(94, '3'));
  ASSERT_EQ(code(f.close()), "00");
}

TEST(RelativeFile, MissingFilesAndShortRecords) {
  TestFolder dir;
  RelativeFile missing(dir.path("NONE.DTA"), 94);
  EXPECT_EQ(code(missing.open(OpenMode::input)), "35");
  EXPECT_EQ(code(missing.open(OpenMode::input_output)), "35");
  RelativeFile no_folder(dir.path("NOFOLDER/X.DTA"), 94);
  EXPECT_EQ(code(no_folder.open(OpenMode::output)), "30");
  // A record cut short by the end of the file does not exist.
  write_file(dir.path("SHORT.DTA"), std::string(30, '1'));
  RelativeFile f(dir.path("SHORT.DTA"), 24);
  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  std::string r(24, ' ');
  EXPECT_EQ(code(f.read(1, std::span<char>(r))), "00");
  // Only 30 - 24 = 6 bytes of record 2 are there.
  EXPECT_EQ(code(f.read(2, std::span<char>(r))), "23");
}

}  // namespace
}  // namespace zq
