/*
 * Runs import_table on real files in a fresh folder and reads the result back through KeyedFile.
 * The fixture gives the downloads and the tables a folder each, with the log above them; a test
 * writes a text, imports it, then checks the records, whether the text is gone and, in some cases,
 * the log. Cases about failure install a good table first, then bring on an absent text, a file
 * fault or a killed process and expect the old records back.
 */
#include "import_table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "file_faults.h"
#include "test_folder.h"
#include "zq/error_report.h"
#include "zq/keyed_file.h"

namespace zq::transfer {
namespace {

using zq::test::read_file;
using zq::test::exists;
using zq::test::write_file;

// The reference points into kTables itself. An unknown name throws, which fails the test instead
// of handing back some other table.
const ReferenceTable& table(std::string_view text_name) {
  for (const auto& t : kTables)
    if (t.text_name == text_name) return t;
  throw std::logic_error("no table");
}

class ImportTable : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = zq::test::fresh_folder("-transfer") + "/";
    // The closing slash is needed: text_path and keyed_path put the file name directly after the
    // folder.
    paths_.download_folder = dir_ + "AT/";
    paths_.tables_folder = dir_ + "DTA/";
    std::filesystem::create_directories(paths_.download_folder);
    std::filesystem::create_directories(paths_.tables_folder);
    set_log_folder(dir_);
  }

  std::string text_path(std::string_view name) const { return paths_.download_folder + std::string(name); }
  std::string keyed_path(std::string_view text_name) const {
    return paths_.tables_folder + std::string(table(text_name).keyed_name);
  }

  // Every record of the keyed file in the order of `key`.
  std::vector<std::string> records(std::string_view text_name, int key = 0) const {
    const ReferenceTable& t = table(text_name);
    KeyedFile f(keyed_path(text_name), *t.layout);
    std::vector<std::string> out;
    // A file that does not open gives the same empty result as a table without records, so a test
    // that expects no records must also check that the file exists.
    if (!f.open(OpenMode::input).is_ok()) return out;
    std::string rec(t.layout->record_length, '\0');
    // NUL bytes sort before any text, so greater_or_equal starts at the first record whichever key
    // is asked for.
    std::string low(t.layout->record_length, '\0');
    if (f.start(key, Position::greater_or_equal, low).is_ok())
      while (f.read_next(rec).is_ok()) out.push_back(rec);
    (void)f.close();
    return out;
  }

  // Looks a record up by the key value at the start of `key_value`.
  std::string find(std::string_view text_name, int key, const std::string& key_value) const {
    const ReferenceTable& t = table(text_name);
    KeyedFile f(keyed_path(text_name), *t.layout);
    EXPECT_TRUE(f.open(OpenMode::input).is_ok());
    std::string rec(t.layout->record_length, ' ');
    const KeySegment seg = t.layout->keys[key].segments[0];
    // Only the first segment of the key is filled in. In TXA.TXT the tuss code follows 5 link and
    // 8 amb characters, so its 8 digits go in at offset 13; a value must fit in the record from
    // there, or rec would grow.
    rec.replace(seg.offset, key_value.size(), key_value);
    std::string out;
    // read_next overwrites the search record with the one found; no match returns an empty string.
    if (f.start(key, Position::equal, rec).is_ok() && f.read_next(rec).is_ok()) out = rec;
    (void)f.close();
    return out;
  }

  // A failed ASSERT here leaves only install; the test that called it runs on.
  void install(std::string_view text_name, const std::string& text) {
    write_file(text_path(text_name), text);
    ASSERT_TRUE(import_table(paths_, table(text_name)));
  }

  std::string dir_;
  PathSettings paths_;
};

// Also cuts a string that is longer than n.
std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

TEST_F(ImportTable, DuplicateCpfKeepsTheFirstLineAndTheTextIsDeleted) {
  const std::string first = pad("00000000191MARIA DA SILVA", 97);
  const std::string second = pad("00000000191JOSE DUPLICADO", 97);
  // This line goes between the two with the same key, so the first is kept by its place in the
  // text and not because the two are neighbours.
  const std::string other = pad("12345678909ANA", 97);
  write_file(text_path("CAD.TXT"), first + "\r\n" + other + "\r\n" + second + "\r\n");
  ASSERT_TRUE(import_table(paths_, table("CAD.TXT")));
  EXPECT_EQ(find("CAD.TXT", 0, "00000000191"), first);
  EXPECT_EQ(records("CAD.TXT").size(), 2u);
  EXPECT_FALSE(exists(text_path("CAD.TXT")));
}

TEST_F(ImportTable, TwoLinksForOneTussCodeKeepBothInTextOrder) {
  install("TXA.TXT",
          "000091000001010101010\r\n"    // link 00009: amb 10000010, tuss 10101010
          "000021000002010101010\r\n"    // link 00002: amb 10000020, same tuss
          "000051000003020202020\r\n");  // another tuss
  // The terminal's look-up: position on key 2, read the next record.
  EXPECT_EQ(find("TXA.TXT", 2, "10101010"), "000091000001010101010");
  const auto by_tuss = records("TXA.TXT", 2);
  ASSERT_EQ(by_tuss.size(), 3u);
  // Link 00009 comes before 00002: records that share a tuss code follow the text, not their link
  // numbers.
  EXPECT_EQ(by_tuss[0], "000091000001010101010");
  EXPECT_EQ(by_tuss[1], "000021000002010101010");
}

TEST_F(ImportTable, UnsortedAmbIsFoundByCodeAndByDescription) {
  install("AMB.TXT", pad("30000000CONSULTA", 58) + "\r\n" + pad("10000000RAIO X", 58) + "\r\n" +
                         pad("20000000ABDOMEN", 58) + "\r\n");
  for (const char* code : {"10000000", "20000000", "30000000"})
    EXPECT_EQ(find("AMB.TXT", 0, code).substr(0, 8), code);
  const auto by_description = records("AMB.TXT", 1);
  ASSERT_EQ(by_description.size(), 3u);
  // The text has the codes in the order 3, 1, 2, and key 1 sorts by the description after the
  // 8-digit code: ABDOMEN, CONSULTA, RAIO X.
  EXPECT_EQ(by_description[0].substr(0, 8), "20000000");  // ABDOMEN first
}

TEST_F(ImportTable, ShortLinesArePaddedAndBlankLinesStoredOnce) {
  // An 8-character line, a line with a lone LF, a missing last line end.
  install("TUS.TXT", "12345678\r\n\r\n\r\n87654321DESCRICAO\n11111111ULTIMA");
  const auto all = records("TUS.TXT");
  // Five lines give four records, because the two blank lines share the blank prime key. That
  // record comes first, as a space sorts before the digits.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], std::string(58, ' '));  // the first blank line
  EXPECT_EQ(find("TUS.TXT", 0, "12345678"), pad("12345678", 58));
  EXPECT_EQ(find("TUS.TXT", 0, "11111111"), pad("11111111ULTIMA", 58));
}

TEST_F(ImportTable, EmptyTextEmptiesTheTable) {
  install("AMB.TXT", pad("10000000RAIO X", 58) + "\r\n");
  install("AMB.TXT", "");
  EXPECT_TRUE(records("AMB.TXT").empty());
  EXPECT_TRUE(exists(keyed_path("AMB.TXT")));
  EXPECT_FALSE(exists(text_path("AMB.TXT")));
}

TEST_F(ImportTable, AbsentTextKeepsTheOldFile) {
  install("AMB.TXT", pad("10000000RAIO X", 58) + "\r\n");
  // The install above deleted its text, so this call finds none and returns before it touches the
  // keyed file.
  EXPECT_FALSE(import_table(paths_, table("AMB.TXT")));
  EXPECT_EQ(records("AMB.TXT").size(), 1u);
}

TEST_F(ImportTable, LongLinesAreCutAndLoggedWithTheirLineNumber) {
  install("TXA.TXT", "000011000001010101010\r\n000021000002010101010EXTRA\r\n000031000003010101010   \r\n");
  EXPECT_EQ(records("TXA.TXT").size(), 3u);
  const std::string log = read_file(dir_ + "ZQ.LOG");
  EXPECT_NE(log.find("TXA.TXT line 2 is longer than 21"), std::string::npos) << log;
  EXPECT_EQ(log.find("line 3"), std::string::npos) << log;  // only spaces after the record
}

TEST_F(ImportTable, TextThatCannotBeOpenedKeepsTheOldFileAndTheText) {
  // This import deletes its text, which frees the name for the folder made next.
  install("AMB.TXT", pad("10000000RAIO X", 58) + "\r\n");
  // A folder under the text's name: the text is there but cannot be opened.
  std::filesystem::create_directories(text_path("AMB.TXT"));
  EXPECT_FALSE(import_table(paths_, table("AMB.TXT")));
  EXPECT_EQ(records("AMB.TXT").size(), 1u);
  EXPECT_TRUE(exists(text_path("AMB.TXT")));
}

// A tables folder in which the new keyed file cannot be built: a full disk
// or one that refuses the new file (injected faults).
enum class Unbuildable { disk_full, not_permitted };

// Takes over the folders and helpers of ImportTable and runs its test once for each kind of fault.
class UnbuildableTables : public ImportTable,
                          public ::testing::WithParamInterface<Unbuildable> {};

TEST_P(UnbuildableTables, KeepsTheTextAndTheOldFile) {
  install("TXA.TXT", "000011000001010101010\r\n");
  std::string big;  // far more than 1 MiB of records
  // Each line is 5 + 16 characters and CR LF, 23 bytes, so the text has 2,299,977 bytes and its
  // records 2,099,979. The full disk, set at 1,048,576 bytes, is therefore met during the build.
  for (int i = 0; i < 99999; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%05d1000001010101010\r\n", i);
    big += line;
  }
  write_file(text_path("TXA.TXT"), big);
  // Set up only after the old table is installed and the new text written, so that the faults meet
  // nothing but the import under test.
  zq::test::FileFaults faults(paths_.tables_folder);
  if (GetParam() == Unbuildable::disk_full)
    faults.disk_full_after(1 << 20);
  else
    faults.fail(platform::FileOp::open, EACCES);
  EXPECT_FALSE(import_table(paths_, table("TXA.TXT")));
  // Without this check the test could pass on an import that failed for another reason.
  EXPECT_GT(faults.injected(), 0);
  // The faults must end before records() opens the keyed file in the same folder; a refused open
  // would look like an empty table.
  faults.heal();
  EXPECT_TRUE(exists(text_path("TXA.TXT")));
  EXPECT_EQ(read_file(text_path("TXA.TXT")).size(), big.size());
  const auto kept = records("TXA.TXT");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], "000011000001010101010");
  EXPECT_NE(read_file(dir_ + "ZQ.LOG").find("TXA.TXT not imported"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Faults, UnbuildableTables,
                         ::testing::Values(Unbuildable::disk_full, Unbuildable::not_permitted),
                         [](const auto& info) {
                           return info.param == Unbuildable::disk_full ? "DiskFull" : "NotPermitted";
                         });

// A beneficiary text larger than the import's memory bound (24 MB: its
// sorted runs go to disk and are merged): 260,000 lines of 97 bytes, each
// CPF written twice, the second time with another name, so that of the
// pairs some fall in one run and some in two.
std::string big_beneficiary_text(std::size_t cpfs, char name) {
  std::string text;
  // 97 characters and CR LF make 99 bytes a line. With 130,000 CPFs the records alone take
  // 25,220,000 bytes, only just above 24 x 1,048,576 = 25,165,824, so a smaller count may no
  // longer reach the disk.
  text.reserve(cpfs * 2 * 99);
  auto line = [&](std::size_t i, char n) {
    char cpf[16];
    // The factor keeps the numbers distinct and rising with gaps between them; the largest,
    // 129,999 x 7919, is 01029462081 and fits the 11 digits.
    std::snprintf(cpf, sizeof cpf, "%011llu", static_cast<unsigned long long>(i) * 7919);
    text += cpf;
    text += std::string(86, n);
    text += "\r\n";
  };
  for (std::size_t i = 0; i < cpfs; ++i) line(i, name);
  for (std::size_t i = 0; i < cpfs; ++i) line(i, static_cast<char>(name + 1));
  return text;
}

TEST_F(ImportTable, ATextLargerThanTheMemoryBoundKeepsTheFirstLineOfEachCpf) {
  constexpr std::size_t kCpfs = 130000;
  install("CAD.TXT", big_beneficiary_text(kCpfs, 'A'));
  const std::vector<std::string> all = records("CAD.TXT");
  ASSERT_EQ(all.size(), kCpfs);
  // Strictly rising CPFs show both the key order and that none is stored twice.
  for (std::size_t i = 1; i < all.size(); ++i) ASSERT_LT(all[i - 1].substr(0, 11), all[i].substr(0, 11));
  for (const std::string& r : all) ASSERT_EQ(r.substr(11), std::string(86, 'A')) << r.substr(0, 11);
  EXPECT_FALSE(exists(text_path("CAD.TXT")));
  EXPECT_TRUE(std::filesystem::is_empty(paths_.download_folder));  // no sort file left
}

TEST_F(ImportTable, AnImportKilledInTheMiddleKeepsTheOldTable) {
  install("CAD.TXT", "12345678901" + std::string(86, 'O') + "\r\n");
  write_file(text_path("CAD.TXT"), big_beneficiary_text(130000, 'N'));
  const std::string sort_file = paths_.download_folder + "BEN.DTA.sort";
  // The import needs a process of its own, since SIGKILL ends a whole process. The child shares
  // only files with the test and leaves by _exit, so it never runs the remaining tests.
  const pid_t child = ::fork();
  if (child == 0) {
    (void)import_table(paths_, table("CAD.TXT"));
    ::_exit(0);
  }
  // Killed once its first run is on disk.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!exists(sort_file) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that ended by itself would prove nothing about a kill, so that run counts as a
  // failure.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the import ended before it could be killed";
  EXPECT_EQ(records("CAD.TXT"), std::vector<std::string>{"12345678901" + std::string(86, 'O')});
  EXPECT_TRUE(exists(text_path("CAD.TXT")));
  // The next update imports it, over what the killed one left.
  ASSERT_TRUE(import_table(paths_, table("CAD.TXT")));
  // The old CPF, 12345678901, is above every new one, so a count of exactly 130,000 also shows
  // that the old record was replaced and not merged in.
  EXPECT_EQ(records("CAD.TXT").size(), 130000u);
  EXPECT_FALSE(exists(sort_file));
}

}  // namespace
}  // namespace zq::transfer
