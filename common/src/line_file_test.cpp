/*
 * Checks the line reader and writer on real files in a test folder, by the two-character status
 * codes, the records and the cut flags they give. Reader cases go through read_all, which writes
 * the bytes, reads until a status other than ok and returns the records with that last status. The
 * other tests call open, read, write and close out of order or on unusable paths, and look at the
 * bytes and permission bits a writer leaves on disk.
 */
#include "zq/line_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_checks.h"
#include "test_folder.h"

namespace zq {
namespace {

using zq::test::read_file;
using zq::test::code;
using zq::test::TestFolder;
using zq::test::write_file;

struct Line {
  std::string record;
  bool cut;
};

// Reads every line of `bytes` as records of `length`.
std::vector<Line> read_all(const std::string& path, const std::string& bytes, std::size_t length,
                           std::string* last_status) {
  write_file(path, bytes);
  LineReader in(path, length);
  EXPECT_EQ(code(in.open()), "00");
  std::vector<Line> lines;
  // The area starts as '#' and then keeps the previous record, so any byte the reader neither
  // fills nor pads shows up in the comparison.
  std::string r(length, '#');
  FileStatus s;
  while ((s = in.read(std::span<char>(r))).is_ok()) {
    lines.push_back({r, in.last_line_cut()});
    EXPECT_EQ(in.line_number(), lines.size());
  }
  *last_status = code(s);
  EXPECT_EQ(code(in.read(std::span<char>(r))), "46");  // never a loop after the end
  EXPECT_EQ(code(in.close()), "00");
  return lines;
}

TEST(LineReader, LineRules) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Line> lines;  // records of 5
  };
  // Worked example: "ABCDEFG" fills the record with "ABCDE", and the F left over sets the cut
  // flag; spaces left over do not. In "AB\r\r\n" only the CR next to the LF is dropped, so "AB\r"
  // remains and two spaces pad it. Bytes with a NUL need the explicit length, or the string would
  // end at the NUL.
  const Case cases[] = {
      {"CR LF lines", "ABCDE\r\nFGHIJ\r\n", {{"ABCDE", false}, {"FGHIJ", false}}},
      {"empty file", "", {}},
      {"short lines padded", "AB\r\n\r\nC\r\n", {{"AB   ", false}, {"     ", false}, {"C    ", false}}},
      {"lone LF ends a line", "AB\nCD\r\nEF\n", {{"AB   ", false}, {"CD   ", false}, {"EF   ", false}}},
      {"last line without its end", "AB\r\nCD", {{"AB   ", false}, {"CD   ", false}}},
      {"a final CR ends the last line", "AB\r\nCD\r", {{"AB   ", false}, {"CD   ", false}}},
      {"long line cut", "ABCDEFG\r\nXY\r\n", {{"ABCDE", true}, {"XY   ", false}}},
      {"only spaces beyond the record", "ABCDE   \r\n", {{"ABCDE", false}}},
      {"long last line without end", "ABCDEFGH", {{"ABCDE", true}}},
      {"NUL bytes are data", std::string("A\0B\r\n\0\r\n", 8),
       {{std::string("A\0B  ", 5), false}, {std::string("\0    ", 5), false}}},
      {"lone CR inside a line", "A\rB\r\n", {{"A\rB  ", false}}},
      {"CR CR LF keeps one CR", "AB\r\r\n", {{"AB\r  ", false}}},
      {"Windows-1252 bytes", "\xC9\xC7\xC3O\r\n", {{"\xC9\xC7\xC3O ", false}}},
  };
  TestFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string last;
    const auto lines = read_all(dir.path("T.TXT"), c.bytes, 5, &last);
    EXPECT_EQ(last, "10");
    // Must stop the test on a mismatch: the loop below indexes both vectors by the same i.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].record, c.lines[i].record) << "line " << i + 1;
      EXPECT_EQ(lines[i].cut, c.lines[i].cut) << "line " << i + 1;
    }
  }
}

TEST(LineReader, LinesAcrossTheReadBuffer) {
  // Lines longer than the reader's buffer, and a CR LF split between two
  // reads of it.
  TestFolder dir;
  // Equals the reader's kBufferSize. If that changes, this must follow: the results would stay
  // right, but the CR LF would no longer fall across two reads.
  const std::size_t big = 256 * 1024;
  // The CR of "XY" is the last byte of the first read, its LF the first of
  // the next.
  std::string bytes = std::string(big - 5, 'A') + "\r\n" + "XY\r\n" + "NEXT\r\n" +
                      std::string(3 * big, ' ') + "X\r\nLAST";
  // The A's and their CR LF take big - 3 bytes and "XY" two more, which puts the CR at offset big
  // - 1.
  ASSERT_EQ(bytes.substr(big - 1, 2), "\r\n");
  std::string last;
  const auto lines = read_all(dir.path("BIG.TXT"), bytes, 8, &last);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].record, "AAAAAAAA");
  EXPECT_TRUE(lines[0].cut);
  EXPECT_EQ(lines[1].record, "XY      ");
  EXPECT_FALSE(lines[1].cut);
  EXPECT_EQ(lines[2].record, "NEXT    ");
  EXPECT_EQ(lines[3].record, "        ");
  EXPECT_TRUE(lines[3].cut);  // the X far beyond the record
  EXPECT_EQ(lines[4].record, "LAST    ");
}

TEST(LineReader, StatusesOfOpenAndFailedReads) {
  TestFolder dir;
  LineReader missing(dir.path("NONE.TXT"), 10);
  EXPECT_EQ(code(missing.open()), "35");
  std::string r(10, ' ');
  // A failed open leaves the reader closed, so read and close answer as if open had never been
  // called.
  EXPECT_EQ(code(missing.read(std::span<char>(r))), "47");
  EXPECT_EQ(code(missing.close()), "42");
  LineReader folder(dir.root(), 10);
  EXPECT_EQ(code(folder.open()), "37");
  // Reading this file fails: the first read gives "30", every later one
  // "46", so a loop that stops at anything but "00" ends.
  LineReader failing("/proc/self/mem", 10);
  // Opening succeeds, but reading at offset 0 fails because nothing is mapped at that address.
  ASSERT_EQ(code(failing.open()), "00");
  EXPECT_EQ(code(failing.open()), "41");
  EXPECT_EQ(code(failing.read(std::span<char>(r))), "30");
  EXPECT_EQ(code(failing.read(std::span<char>(r))), "46");
  EXPECT_EQ(code(failing.read(std::span<char>(r))), "46");
}

TEST(LineWriter, WritesEachLineWithCrLf) {
  TestFolder dir;
  const std::string path = dir.path("0012.REQ");
  // Longer than what is written below, so a missing truncation would leave a tail of it in the
  // file.
  write_file(path, "OLD CONTENT THAT IS LONGER\r\n");
  LineWriter out(path);
  EXPECT_EQ(code(out.write("X")), "48");
  ASSERT_EQ(code(out.open()), "00");
  EXPECT_EQ(code(out.open()), "41");
  EXPECT_EQ(code(out.write("LINE 1")), "00");
  EXPECT_EQ(code(out.write(std::string("\xC9\0", 2))), "00");
  ASSERT_EQ(code(out.close()), "00");
  EXPECT_EQ(code(out.close()), "42");
  EXPECT_EQ(read_file(path), std::string("LINE 1\r\n\xC9\0\r\n", 12));
  LineWriter no_folder(dir.path("NOFOLDER/X.TXT"));
  EXPECT_EQ(code(no_folder.open()), "30");
}

TEST(LineWriter, AFileForASecretIsOwnerOnlyEvenWhenItExisted) {
  TestFolder dir;
  const std::string path = dir.path("SFTP.TXT");
  write_file(path, "old", 0644);
  LineWriter out(path);
  // The mode passed to open applies only to files it creates; this one exists with 0644, so the
  // writer has to narrow the bits itself.
  ASSERT_EQ(code(out.open(0600)), "00");
  ASSERT_EQ(code(out.close()), "00");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  LineWriter fresh(dir.path("NEW.TXT"));
  ASSERT_EQ(code(fresh.open(0600)), "00");
  ASSERT_EQ(::stat(dir.path("NEW.TXT").c_str(), &st), 0);
  // Only the group and other bits are compared, since the umask may also take owner bits from a
  // new file.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
}  // namespace zq
