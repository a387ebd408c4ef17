/*
 * Drives KeyedFile through its public calls and checks the two-character status of each call and
 * the records read back. Helper functions build fixed-length records with blanks in the unused
 * places, and the same helpers build the records that carry a key value into start, read and
 * remove. The parameterized tests run once with single committed writes and once as a bulk build,
 * and expect the same table after close. The other tests mostly make a file, close it and open it
 * again, because a file is readable only after an open for input or input-output. A few tests go
 * behind KeyedFile and look at the file with SQLite itself.
 */
#include "zq/keyed_file.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_checks.h"
#include "test_folder.h"
#include "zq/field.h"

namespace zq {
namespace {

using zq::test::exists;
using zq::test::read_file;
using zq::test::code;
using zq::test::TestFolder;
using zq::test::write_file;

// A record of `length` spaces with `parts` (position, text) put in.
std::string record(std::size_t length, std::initializer_list<std::pair<std::size_t, std::string_view>> parts) {
  // Each replace takes out as many bytes as it puts in, so the length stays `length` as long as
  // the part ends inside the record. A part running past the end would make the record longer, and
  // a position beyond the end throws.
  std::string r(length, ' ');
  for (const auto& [pos, text] : parts) r.replace(pos, text.size(), text);
  return r;
}
// The code takes bytes 0-7 and the description bytes 8-57. An argument left empty leaves blanks,
// so amb("10101012", "") serves as a search record for key 0 and amb("", "SAME") as one for key 1.
std::string amb(std::string_view code, std::string_view description) {
  return record(58, {{0, code}, {8, description}});
}
// The number takes bytes 0-4 and the two codes bytes 5-12 and 13-20. Codes of eight characters
// fill their fields exactly; a longer one would spill into the next field or past the end.
std::string link(std::string_view number, std::string_view amb_code, std::string_view tuss_code) {
  return record(21, {{0, number}, {5, amb_code}, {13, tuss_code}});
}
// Bytes 0-7 hold the date, 8-12 the beneficiary, 13-16 the provider and 17-24 the procedure,
// followed by "0" at byte 25. The split keys pick their parts out of these ranges.
std::string confirmed(std::string_view date, std::string_view beneficiary, std::string_view provider,
                      std::string_view procedure) {
  return record(147, {{0, date}, {8, beneficiary}, {13, provider}, {17, procedure}, {25, "0"}});
}

// The records from the position on, as read_next gives them.
std::vector<std::string> read_on(KeyedFile& f, std::size_t length) {
  // Status "02" counts as ok, so duplicates do not stop the loop. Whatever is not ok ends it, be
  // it "10" at the end, "46" for no position or a real error, so a failure shows up as a list that
  // is too short.
  std::vector<std::string> out;
  std::string r(length, ' ');
  while (f.read_next(std::span<char>(r)).is_ok()) out.push_back(r);
  return out;
}

// Writes `records` into a new file at `path` (output mode).
void make_file(const std::string& path, const KeyedLayout& layout,
               const std::vector<std::string>& records) {
  // An ASSERT that fails here returns from this helper only, and the calling test goes on. Writes
  // are checked with is_ok() rather than against "00", since a record sharing an alternate key
  // with an earlier one answers "02".
  KeyedFile f(path, layout);
  ASSERT_EQ(code(f.open(OpenMode::output)), "00");
  for (const auto& r : records) ASSERT_TRUE(f.write(r).is_ok());
  ASSERT_EQ(code(f.close()), "00");
}

// Cuts each record down to its leading key, so that an expected order can be written as a short
// list.
std::vector<std::string> numbers(const std::vector<std::string>& records, std::size_t length) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.substr(0, length));
  return out;
}

// How records reach a file: one committed write at a time, or a bulk build.
enum class Fill { input_output, bulk };

class KeyedFileFill : public ::testing::TestWithParam<Fill> {
 protected:
  // Opens `f` for writing in the parameter's way.
  void open_for_writing(KeyedFile& f) {
    // A bulk build starts from nothing, so it needs no file beforehand. Input-output answers "35"
    // for a missing file, so the other way first creates an empty one through output mode and then
    // opens it again.
    if (GetParam() == Fill::bulk) {
      ASSERT_EQ(code(f.open_bulk()), "00");
    } else {
      ASSERT_EQ(code(f.open(OpenMode::output)), "00");
      ASSERT_EQ(code(f.close()), "00");
      ASSERT_EQ(code(f.open(OpenMode::input_output)), "00");
    }
  }
  // What a write answers: its own status when committed one at a time; in
  // a bulk build "00", duplicates being settled at close.
  std::string write_status(const char* committed) const {
    // The argument is the status for a write checked against the records already stored. The bulk
    // build cannot answer "02" or "22" at that moment, so the tests verify its result by reading
    // after close.
    return GetParam() == Fill::bulk ? "00" : committed;
  }
  TestFolder dir;
};

// Three records share the value 20000005 in key 2 and one has 20000009, which shows both the order
// within a value and the step to the next value.
TEST_P(KeyedFileFill, DuplicatesOfAnAlternateKeyComeBackInWriteOrder) {
  const std::string path = dir.path("TXA.DTA");
  KeyedFile f(path, layouts::tuss_amb_links);
  open_for_writing(f);
  // Written out of prime-key order: the order of the duplicates is the
  // order of the writes, not that of the link numbers.
  EXPECT_EQ(code(f.write(link("00030", "10000001", "20000005"))), write_status("00"));
  // Only the second and later writes of a value answer "02"; the first, 00030, found no equal key
  // and answered "00".
  EXPECT_EQ(code(f.write(link("00010", "10000002", "20000005"))), write_status("02"));
  EXPECT_EQ(code(f.write(link("00020", "10000003", "20000005"))), write_status("02"));
  EXPECT_EQ(code(f.write(link("00040", "10000004", "20000009"))), write_status("00"));
  ASSERT_EQ(code(f.close()), "00");

  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  // The read takes its key value from bytes 13-20 of this record and then overwrites all of it
  // with the record found, here 00030, the first one written.
  std::string r = link("", "", "20000005");
  EXPECT_EQ(code(f.read(2, std::span<char>(r))), "02");
  EXPECT_EQ(r.substr(0, 5), "00030");
  // The read above left the position behind 00030, so reading on from there would begin with
  // 00010. The start goes back to before the first of the equal records.
  ASSERT_EQ(code(f.start(2, Position::equal, link("", "", "20000005"))), "00");
  std::vector<std::string> statuses, order;
  for (;;) {
    const FileStatus s = f.read_next(std::span<char>(r));
    statuses.push_back(code(s));
    if (!s.is_ok()) break;
    order.push_back(r.substr(0, 5));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"00030", "00010", "00020", "00040"}));
  // A sequential read answers "02" when the next record has the same key value: 00030 and 00010
  // are each followed by another 20000005. 00020 is the last of them and 00040 stands alone, so
  // both give "00", and "10" marks the end.
  EXPECT_EQ(statuses, (std::vector<std::string>{"02", "02", "00", "00", "10"}));
}

TEST_P(KeyedFileFill, DuplicatePrimeKeyIsLeftOutAndTheFirstRecordStays) {
  const std::string path = dir.path("AMB.DTA");
  KeyedFile f(path, layouts::amb);
  open_for_writing(f);
  EXPECT_EQ(code(f.write(amb("10101012", "CONSULTA"))), write_status("00"));
  // Committed singly, the write is refused with "22". In a bulk build it is accepted and dropped
  // at close, so the checks after close are the same for both ways.
  EXPECT_EQ(code(f.write(amb("10101012", "OUTRA DESCRICAO"))), write_status("22"));
  EXPECT_EQ(code(f.write(amb("10101020", "VISITA"))), write_status("00"));
  ASSERT_EQ(code(f.close()), "00");

  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  std::string r = amb("10101012", "");
  EXPECT_EQ(code(f.read(0, std::span<char>(r))), "00");
  EXPECT_EQ(r, amb("10101012", "CONSULTA"));
  // The refused record left nothing behind, not even in the description key.
  EXPECT_EQ(code(f.start(1, Position::equal, amb("", "OUTRA DESCRICAO"))), "23");
  // Blanks sort below digits, so a start at or after a blank code lands on the first record.
  ASSERT_EQ(code(f.start(0, Position::greater_or_equal, amb("", ""))), "00");
  EXPECT_EQ(read_on(f, 58), (std::vector<std::string>{amb("10101012", "CONSULTA"), amb("10101020", "VISITA")}));
}

// A blank key is an ordinary value. Two blank records collide on the prime key, while the third
// has its own code and shares only the blank description, which may repeat. That leaves two
// records, read in prime-key order because no start precedes the reading.
TEST_P(KeyedFileFill, BlankRecordsHaveABlankPrimeKeyStoredOnce) {
  KeyedFile f(dir.path("TUS.DTA"), layouts::tuss);
  open_for_writing(f);
  EXPECT_EQ(code(f.write(std::string(58, ' '))), write_status("00"));
  EXPECT_EQ(code(f.write(std::string(58, ' '))), write_status("22"));
  EXPECT_EQ(code(f.write(amb("20000001", ""))), write_status("02"));  // same (blank) description
  ASSERT_EQ(code(f.close()), "00");
  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  EXPECT_EQ(read_on(f, 58).size(), 2u);
}

// The lambda gives the two runs readable names in place of the indexes 0 and 1. GoogleTest wants
// letters, digits and no spaces in such names.
INSTANTIATE_TEST_SUITE_P(Fills, KeyedFileFill, ::testing::Values(Fill::input_output, Fill::bulk),
                         [](const auto& info) {
                           return info.param == Fill::bulk ? std::string("Bulk") : std::string("InputOutput");
                         });

class KeyedFileTest : public ::testing::Test {
 protected:
  TestFolder dir;
};

// The four links are laid out so that each key gives another order. Key 0 gives 1, 2, 3, 4; key 1
// gives 1, 3, 2, 4; key 2 gives 2, 4, 3, 1. A start that used the wrong key would therefore show
// in the list.
TEST_F(KeyedFileTest, StartOnEachKeyPositionsForReadNext) {
  const std::string path = dir.path("TXA.DTA");
  make_file(path, layouts::tuss_amb_links,
            {link("00001", "10000001", "20000003"), link("00002", "10000002", "20000001"),
             link("00003", "10000001", "20000002"), link("00004", "10000003", "20000001")});
  // One row of the table. Only the bytes of `key` inside `value` matter, and `expected` runs to
  // the end of the file, not just to the end of the equal keys.
  struct Case {
    int key;
    Position how;
    std::string value;  // a record holding the key value
    std::vector<std::string> expected;  // link numbers read on; empty: "23"
  };
  using V = std::vector<std::string>;
  // For example, key 1 greater than 10000001 skips both 00001 and 00003, since a start by value
  // passes over all its duplicates, and continues with 00002 and 00004.
  const Case cases[] = {
      {0, Position::equal, link("00002", "", ""), V{"00002", "00003", "00004"}},
      {0, Position::greater_or_equal, link("00002", "", ""), V{"00002", "00003", "00004"}},
      {0, Position::greater, link("00002", "", ""), V{"00003", "00004"}},
      {0, Position::greater_or_equal, link("00000", "", ""), V{"00001", "00002", "00003", "00004"}},
      {0, Position::equal, link("00009", "", ""), V{}},
      {0, Position::greater_or_equal, link("00005", "", ""), V{}},  // past the end
      {0, Position::greater, link("00004", "", ""), V{}},
      {1, Position::equal, link("", "10000001", ""), V{"00001", "00003", "00002", "00004"}},
      {1, Position::greater_or_equal, link("", "10000002", ""), V{"00002", "00004"}},
      {1, Position::greater, link("", "10000001", ""), V{"00002", "00004"}},
      {1, Position::equal, link("", "10000000", ""), V{}},  // no equal key, though greater ones exist
      {1, Position::greater, link("", "10000003", ""), V{}},
      {2, Position::equal, link("", "", "20000001"), V{"00002", "00004", "00003", "00001"}},
      {2, Position::greater, link("", "", "20000001"), V{"00003", "00001"}},
      {2, Position::greater_or_equal, link("", "", "20000004"), V{}},
  };
  KeyedFile f(path, layouts::tuss_amb_links);
  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  // All cases share one open file. Each start sets a new position or, when it fails, leaves none,
  // so no case depends on where the one before it stopped reading.
  for (const auto& c : cases) {
    const FileStatus s = f.start(c.key, c.how, c.value);
    SCOPED_TRACE("key " + std::to_string(c.key) + " how " + std::to_string(static_cast<int>(c.how)) +
                 " value '" + c.value + "'");
    if (c.expected.empty()) {
      EXPECT_EQ(code(s), "23");
      std::string r(21, ' ');
      EXPECT_EQ(code(f.read_next(std::span<char>(r))), "46");  // no position after a failed start
    } else {
      EXPECT_EQ(code(s), "00");
      EXPECT_EQ(numbers(read_on(f, 21), 5), c.expected);
    }
  }
}

// The four records differ in date, beneficiary, provider and procedure in such a way that the
// prime key and keys 5 and 6 each sort them differently.
TEST_F(KeyedFileTest, SplitKeysOrderByTheirPartsInTheirOrder) {
  const std::string path = dir.path("HON.DTA");
  const std::string a = confirmed("20240103", "00002", "0001", "10101012");
  const std::string b = confirmed("20240101", "00002", "0002", "10101012");
  const std::string c = confirmed("20240102", "00001", "0001", "10101012");
  const std::string d = confirmed("20240101", "00001", "0002", "10101020");
  make_file(path, layouts::confirmed, {a, b, c, d});
  KeyedFile f(path, layouts::confirmed);
  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  // Zero bytes sort below every character used in the keys, so a start at or after this record
  // reads the whole file in the order of the chosen key.
  const std::string lowest(147, '\0');
  // Prime key: run_date first.
  ASSERT_EQ(code(f.start(0, Position::greater_or_equal, lowest)), "00");
  // b and d have the same date and provider. d comes first by its lower beneficiary, 00001 against
  // 00002, although its procedure is the higher one.
  EXPECT_EQ(read_on(f, 147), (std::vector<std::string>{d, b, c, a}));
  // Key 5: beneficiary_code (9-13), then run_date (1-8).
  ASSERT_EQ(code(f.start(5, Position::greater_or_equal, lowest)), "00");
  // Beneficiary 00001 gives d (0101) and c (0102), then 00002 gives b (0101) and a (0103).
  // Comparing the parts in record order, date first, would give d, b, c, a instead.
  EXPECT_EQ(read_on(f, 147), (std::vector<std::string>{d, c, b, a}));
  // Key 6: provider_code (14-17), then run_date; b and d share both, so
  // they come in write order.
  ASSERT_EQ(code(f.start(6, Position::greater_or_equal, lowest)), "00");
  EXPECT_EQ(read_on(f, 147), (std::vector<std::string>{c, a, b, d}));
  // A start takes the key value from the key's positions in the record.
  ASSERT_EQ(code(f.start(5, Position::equal, confirmed("20240101", "00002", "9999", "99999999"))), "00");
  EXPECT_EQ(read_on(f, 147), (std::vector<std::string>{b, a}));
  // Provider 0002 with date 20240101 matches b and d, so the status is "02" and the record
  // returned is b, which was written first.
  std::string r = confirmed("20240101", "", "0002", "");
  EXPECT_EQ(code(f.read(6, std::span<char>(r))), "02");
  EXPECT_EQ(r, b);
}

// A key is compared as bytes, never as a number or trimmed text. "1234567890 " with a trailing
// blank does not find "01234567890", although both hold the same number.
TEST_F(KeyedFileTest, KeysMatchByteForByte) {
  const std::string path = dir.path("BEN.DTA");
  make_file(path, layouts::beneficiaries, {record(97, {{0, "01234567890"}, {11, "MARIA"}})});
  KeyedFile f(path, layouts::beneficiaries);
  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  std::string r = record(97, {{0, "1234567890 "}});
  EXPECT_EQ(code(f.read(0, std::span<char>(r))), "23");
  r = record(97, {{0, "01234567890"}});
  EXPECT_EQ(code(f.read(0, std::span<char>(r))), "00");
  EXPECT_EQ(r.substr(11, 5), "MARIA");
}

TEST_F(KeyedFileTest, AnotherLayoutIsRefusedWith39AndTheFileKept) {
  const std::string path = dir.path("AMB.DTA");
  make_file(path, layouts::amb, {amb("10101012", "CONSULTA")});
  const std::string before = read_file(path);
  // Each of these layouts differs from the stored "58:k0=1-8,k1=9-58/dup" in one respect: the
  // record length is 60, the "/dup" of key 1 is gone, or key 0 covers 1-7. Any one difference is
  // enough for a refusal.
  constexpr KeyedLayout longer{60, 2, {layouts::key(0, 8, false), layouts::key(8, 50, true)}};
  constexpr KeyedLayout unique_description{58, 2, {layouts::key(0, 8, false), layouts::key(8, 50, false)}};
  constexpr KeyedLayout shorter_key{58, 2, {layouts::key(0, 7, false), layouts::key(8, 50, true)}};
  for (const KeyedLayout* other : {&layouts::tuss_amb_links, &longer, &unique_description, &shorter_key}) {
    KeyedFile f(path, *other);
    EXPECT_EQ(code(f.open(OpenMode::input)), "39");
    EXPECT_EQ(code(f.open(OpenMode::input_output)), "39");
    EXPECT_FALSE(f.is_open());
  }
  // Comparing all bytes shows that the refused opens, input-output among them, wrote nothing into
  // the file.
  EXPECT_EQ(read_file(path), before);
  KeyedFile f(path, layouts::amb);
  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  std::string r = amb("10101012", "");
  EXPECT_EQ(code(f.read(0, std::span<char>(r))), "00");
}

TEST_F(KeyedFileTest, AFileThatIsNotAKeyedFileIsRefusedWith39AndLeftAlone) {
  const std::string other_db = dir.path("other.db");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other_db.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE records(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  // Plain text, an empty file, a block of zero bytes, and a real SQLite database that even has a
  // table named records but no meta table. The last one shows that being a database is not enough.
  const std::string cases[] = {"CONSULTA\r\nVISITA\r\n", "", std::string(4096, '\0'), read_file(other_db)};
  for (const auto& bytes : cases) {
    const std::string path = dir.path("AMB.DTA");
    write_file(path, bytes);
    for (OpenMode mode : {OpenMode::input, OpenMode::input_output}) {
      KeyedFile f(path, layouts::amb);
      EXPECT_EQ(code(f.open(mode)), "39") << bytes.size() << " bytes";
    }
    // SQLite keeps its rollback journal beside the database under the name plus "-journal".
    // Finding neither changed bytes nor a journal means that no write was begun.
    EXPECT_EQ(read_file(path), bytes);
    EXPECT_FALSE(exists(path + "-journal"));
  }
  // A directory exists, so it is not the "35" of a missing file; it answers "39" like other things
  // that are not keyed files.
  ASSERT_EQ(::mkdir(dir.path("DIR.DTA").c_str(), 0755), 0);
  KeyedFile f(dir.path("DIR.DTA"), layouts::amb);
  EXPECT_EQ(code(f.open(OpenMode::input)), "39");
}

// sqlite3_open creates a missing database by default, so the check on the folder matters as much
// as the status: an open for input or input-output must not leave a new file behind. A missing
// folder also gives "35" here.
TEST_F(KeyedFileTest, AMissingFileIs35AndIsNotCreated) {
  for (const std::string name : {"AMB.DTA", "NOFOLDER/AMB.DTA"}) {
    for (OpenMode mode : {OpenMode::input, OpenMode::input_output}) {
      KeyedFile f(dir.path(name), layouts::amb);
      EXPECT_EQ(code(f.open(mode)), "35") << name;
      EXPECT_FALSE(exists(dir.path(name)));
    }
  }
  // Output and bulk are the modes that create files, so a missing file is no error for them. What
  // stops them is the folder they cannot create a file in, which gives "30".
  KeyedFile f(dir.path("NOFOLDER/AMB.DTA"), layouts::amb);
  EXPECT_EQ(code(f.open(OpenMode::output)), "30");
  EXPECT_EQ(code(f.open_bulk()), "30");
}

TEST_F(KeyedFileTest, SystemPathsAreMappedToTheDrive) {
  // mkdir makes one level only, so this relies on TestFolder having made ZQ already.
  ASSERT_EQ(::mkdir(dir.path("ZQ/DTA").c_str(), 0755), 0);
  // The drive and its backslashes turn into a path under the test folder. path() still returns the
  // name as it was given, even after the file has been opened and closed.
  KeyedFile f("C:\\ZQ\\DTA\\AMB.DTA", layouts::amb);
  EXPECT_EQ(f.host_path(), dir.path("ZQ/DTA/AMB.DTA"));
  ASSERT_EQ(code(f.open(OpenMode::output)), "00");
  ASSERT_EQ(code(f.close()), "00");
  EXPECT_TRUE(exists(dir.path("ZQ/DTA/AMB.DTA")));
  EXPECT_EQ(f.path(), "C:\\ZQ\\DTA\\AMB.DTA");
}

TEST_F(KeyedFileTest, OperationsOutsideTheirOpenModeGiveTheirStatuses) {
  const std::string path = dir.path("AMB.DTA");
  make_file(path, layouts::amb, {amb("10101012", "CONSULTA")});
  enum class Open { none, input, output, input_output, bulk };
  struct Case {
    Open open;
    const char *read, *start, *read_next, *write, *rewrite, *remove, *close;
  };
  // Each row lists the statuses for one open mode. Output and bulk have the same row, as both
  // allow writing only; input allows only the reading calls, and input-output allows everything.
  const Case cases[] = {
      {Open::none, "47", "47", "47", "48", "49", "49", "42"},
      {Open::input, "00", "00", "00", "48", "49", "49", "00"},
      {Open::output, "47", "47", "47", "00", "49", "49", "00"},
      {Open::bulk, "47", "47", "47", "00", "49", "49", "00"},
      {Open::input_output, "00", "00", "00", "00", "00", "00", "00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("open mode " + std::to_string(static_cast<int>(c.open)));
    // The file is made anew for each row because an open for output or bulk replaces it and the
    // input-output row changes it.
    make_file(path, layouts::amb, {amb("10101012", "CONSULTA")});
    KeyedFile f(path, layouts::amb);
    switch (c.open) {
      case Open::none: break;
      case Open::input: ASSERT_EQ(code(f.open(OpenMode::input)), "00"); break;
      case Open::output: ASSERT_EQ(code(f.open(OpenMode::output)), "00"); break;
      case Open::input_output: ASSERT_EQ(code(f.open(OpenMode::input_output)), "00"); break;
      case Open::bulk: ASSERT_EQ(code(f.open_bulk()), "00"); break;
    }
    // The second open is refused with "41" and must leave the first in force, or the statuses
    // checked below would no longer fit the mode.
    if (c.open != Open::none) {
      EXPECT_EQ(code(f.open(OpenMode::input)), "41");
      EXPECT_EQ(code(f.open_bulk()), "41");
    }
    // The order of the calls matters in the input-output row: start gives read_next its position,
    // and write stores 20000001 so that rewrite and remove find it. All descriptions differ, so no
    // "02" comes up.
    std::string r = amb("10101012", "");
    EXPECT_EQ(code(f.read(0, std::span<char>(r))), c.read);
    EXPECT_EQ(code(f.start(0, Position::equal, amb("10101012", ""))), c.start);
    EXPECT_EQ(code(f.read_next(std::span<char>(r))), c.read_next);
    EXPECT_EQ(code(f.write(amb("20000001", "NOVO"))), c.write);
    EXPECT_EQ(code(f.rewrite(amb("20000001", "REESCRITO"))), c.rewrite);
    EXPECT_EQ(code(f.remove(amb("20000001", ""))), c.remove);
    EXPECT_EQ(code(f.close()), c.close);
    EXPECT_EQ(code(f.close()), "42");
  }
}

TEST_F(KeyedFileTest, ReadNextWithoutAValidPositionIs46) {
  const std::string path = dir.path("AMB.DTA");
  // Written as 2, 1 so that getting "1" first proves key order rather than write order.
  make_file(path, layouts::amb, {amb("2", "B"), amb("1", "A")});
  KeyedFile f(path, layouts::amb);
  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  std::string r(58, ' ');
  // After open: prime-key order from the first.
  EXPECT_EQ(code(f.read_next(std::span<char>(r))), "00");
  EXPECT_EQ(r, amb("1", "A"));
  EXPECT_EQ(code(f.read_next(std::span<char>(r))), "00");
  EXPECT_EQ(code(f.read_next(std::span<char>(r))), "10");
  EXPECT_EQ(code(f.read_next(std::span<char>(r))), "46");  // a loop ends even if it ignores "10"
  // A read by key that finds nothing gives no position either, so the read_next after it has
  // nowhere to go on from.
  r = amb("3", "");
  EXPECT_EQ(code(f.read(0, std::span<char>(r))), "23");
  EXPECT_EQ(code(f.read_next(std::span<char>(r))), "46");
  r = amb("1", "");
  EXPECT_EQ(code(f.read(0, std::span<char>(r))), "00");
  EXPECT_EQ(code(f.read_next(std::span<char>(r))), "00");  // read on after a read by key
  EXPECT_EQ(r, amb("2", "B"));
  std::string small(57, ' ');
  EXPECT_EQ(code(f.read(0, std::span<char>(small))), "30");  // a record area of another length
}

TEST_F(KeyedFileTest, RewriteAndDeleteByPrimeKey) {
  const std::string path = dir.path("AMB.DTA");
  make_file(path, layouts::amb, {amb("1", "SAME"), amb("2", "SAME"), amb("3", "SAME")});
  KeyedFile f(path, layouts::amb);
  ASSERT_EQ(code(f.open(OpenMode::input_output)), "00");
  // A rewrite keeps the record's place among its duplicates.
  EXPECT_EQ(code(f.rewrite(amb("1", "SAME"))), "02");
  ASSERT_EQ(code(f.start(1, Position::equal, amb("", "SAME"))), "00");
  EXPECT_EQ(numbers(read_on(f, 58), 1), (std::vector<std::string>{"1", "2", "3"}));
  // OTHER occurs in no other record, hence "00". Rewriting the unknown key 9 gives "23" and does
  // not add a record, as the final list shows.
  EXPECT_EQ(code(f.rewrite(amb("2", "OTHER"))), "00");
  EXPECT_EQ(code(f.rewrite(amb("9", "NONE"))), "23");
  // Remove finds the record by the prime key alone; the blank description given here does not have
  // to match the stored one.
  EXPECT_EQ(code(f.remove(amb("3", ""))), "00");
  EXPECT_EQ(code(f.remove(amb("3", ""))), "23");
  ASSERT_EQ(code(f.close()), "00");

  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  ASSERT_EQ(code(f.start(1, Position::greater_or_equal, amb("", ""))), "00");
  EXPECT_EQ(read_on(f, 58), (std::vector<std::string>{amb("2", "OTHER"), amb("1", "SAME")}));
}

// The position is a place in the key order, not a list fixed at the start. After 1 has been read,
// the new 2 is met next, and the removed 3 is passed over on the way to 4.
TEST_F(KeyedFileTest, ReadingOnSeesWritesMadeMeanwhile) {
  const std::string path = dir.path("AMB.DTA");
  make_file(path, layouts::amb, {amb("1", "A"), amb("3", "C"), amb("4", "D")});
  KeyedFile f(path, layouts::amb);
  ASSERT_EQ(code(f.open(OpenMode::input_output)), "00");
  std::string r(58, ' ');
  ASSERT_EQ(code(f.start(0, Position::greater_or_equal, amb("0", ""))), "00");
  ASSERT_EQ(code(f.read_next(std::span<char>(r))), "00");
  EXPECT_EQ(r, amb("1", "A"));
  ASSERT_EQ(code(f.write(amb("2", "B"))), "00");
  ASSERT_EQ(code(f.read_next(std::span<char>(r))), "00");
  EXPECT_EQ(r, amb("2", "B"));
  ASSERT_EQ(code(f.remove(amb("3", ""))), "00");
  ASSERT_EQ(code(f.read_next(std::span<char>(r))), "00");
  EXPECT_EQ(r, amb("4", "D"));
  EXPECT_EQ(code(f.read_next(std::span<char>(r))), "10");
}

TEST_F(KeyedFileTest, OutputReplacesAnyFileWithAnEmptyOne) {
  const std::string path = dir.path("AMB.DTA");
  // An open for input would answer "39" for either content. Output does not look at what is there,
  // so the name can be used again whatever it held.
  for (const std::string bytes : {"not a keyed file", ""}) {
    write_file(path, bytes);
    KeyedFile f(path, layouts::amb);
    ASSERT_EQ(code(f.open(OpenMode::output)), "00");
    ASSERT_EQ(code(f.close()), "00");
    ASSERT_EQ(code(f.open(OpenMode::input)), "00");
    EXPECT_TRUE(read_on(f, 58).empty());
  }
  // The same holds for a good keyed file of another layout: input refuses it, and the refused
  // object is still closed, so it can open for output directly afterwards.
  make_file(path, layouts::tuss_amb_links, {link("00001", "1", "2")});
  KeyedFile f(path, layouts::amb);
  EXPECT_EQ(code(f.open(OpenMode::input)), "39");
  ASSERT_EQ(code(f.open(OpenMode::output)), "00");
  ASSERT_EQ(code(f.close()), "00");
  EXPECT_EQ(code(f.open(OpenMode::input)), "00");
  // The name with ".build" is where a table would be left while under construction; none may
  // remain once the file is in place.
  EXPECT_FALSE(exists(path + ".build"));
}

TEST_F(KeyedFileTest, AReaderKeepsTheFileItOpenedWhileABulkBuildReplacesIt) {
  const std::string path = dir.path("AMB.DTA");
  make_file(path, layouts::amb, {amb("1", "OLD"), amb("2", "OLD")});
  KeyedFile reader(path, layouts::amb);
  ASSERT_EQ(code(reader.open(OpenMode::input)), "00");
  // Reading record 1 puts the reader in the middle of the old table, so what it still has to
  // deliver after the replacement is exactly record 2.
  std::string r = amb("1", "");
  ASSERT_EQ(code(reader.read(0, std::span<char>(r))), "00");
  KeyedFile builder(path, layouts::amb);
  ASSERT_EQ(code(builder.open_bulk()), "00");
  ASSERT_EQ(code(builder.write(amb("3", "NEW"))), "00");
  // The close is what puts the new table in place. Until then the path still leads to the old one.
  ASSERT_EQ(code(builder.close()), "00");
  // The open reader still reads the whole old table; a new one the new.
  EXPECT_EQ(read_on(reader, 58), (std::vector<std::string>{amb("2", "OLD")}));
  KeyedFile fresh(path, layouts::amb);
  ASSERT_EQ(code(fresh.open(OpenMode::input)), "00");
  EXPECT_EQ(read_on(fresh, 58), (std::vector<std::string>{amb("3", "NEW")}));
}

// A bulk build given up, by abandon() or by destroying it unclosed, leaves
// the installed file as it was and no build beside it.
TEST_F(KeyedFileTest, AnAbandonedBulkBuildLeavesTheInstalledFile) {
  const std::string path = dir.path("AMB.DTA");
  make_file(path, layouts::amb, {amb("1", "OLD")});
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed unclosed" : "abandon()");
    {
      KeyedFile builder(path, layouts::amb);
      ASSERT_EQ(code(builder.open_bulk()), "00");
      ASSERT_EQ(code(builder.write(amb("2", "NEW"))), "00");
      if (!destroy) {
        EXPECT_EQ(code(builder.abandon()), "00");
        EXPECT_FALSE(builder.is_open());
      }
    }
    EXPECT_FALSE(exists(path + ".build"));
    KeyedFile reader(path, layouts::amb);
    ASSERT_EQ(code(reader.open(OpenMode::input)), "00");
    EXPECT_EQ(read_on(reader, 58), (std::vector<std::string>{amb("1", "OLD")}));
  }
}

TEST_F(KeyedFileTest, AFileWrittenByOneProcessReadsInAnother) {
  const std::string path = dir.path("BEN.DTA");
  // The child writes and the parent only reads after the child has ended, so nothing can come from
  // memory shared by two KeyedFile objects.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    KeyedFile f(path, layouts::beneficiaries);
    // A failed assertion in the child would not reach the parent, so the results are gathered in
    // `ok` and handed over as the exit code. _exit leaves out the destructors and exit handlers
    // copied from the parent, which belong to the parent alone.
    bool ok = f.open_bulk().is_ok();
    // Seven zeros and a number from 1999 down to 1000 make keys of 11 digits, written in falling
    // order. The write stands before "&& ok" so that it still runs after an earlier failure.
    for (int i = 999; i >= 0; --i) ok = f.write(record(97, {{0, std::string(7, '0') + std::to_string(1000 + i)}})).is_ok() && ok;
    ok = f.close().is_ok() && ok;
    ok = f.open(OpenMode::input_output).is_ok() && ok;
    ok = f.write(record(97, {{0, "99999999999"}, {11, "ULTIMO"}})).is_ok() && ok;
    ::_exit(ok && f.close().is_ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  KeyedFile f(path, layouts::beneficiaries);
  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  const auto all = read_on(f, 97);
  // The 1000 records of the bulk build and the one added by the later input-output open. The first
  // in key order, 00000001000, was the last one the bulk build wrote.
  ASSERT_EQ(all.size(), 1001u);
  EXPECT_EQ(all.front().substr(0, 11), "00000001000");
  EXPECT_EQ(all.back().substr(0, 17), "99999999999ULTIMO");
}

TEST_F(KeyedFileTest, TheSchemaIsTheDocumentedOne) {
  const std::string path = dir.path("TXA.DTA");
  make_file(path, layouts::tuss_amb_links, {link("00001", "10000001", "20000002")});
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // Runs a query and joins the columns of its first row with '|'. A failed statement or an empty
  // result gives an empty string, which then fails the comparison, and a null column counts as
  // empty text.
  auto one = [db](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        if (c) out += '|';
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        out += t ? t : "";
      }
    }
    sqlite3_finalize(stmt);
    return out;
  };
  // The layout text counts bytes from 1 and includes the last: key 1 at offset 5 with length 8
  // appears as 6-13.
  EXPECT_EQ(one("SELECT format, record_length, key_layout FROM meta"), "2|21|21:k0=1-5,k1=6-13/dup,k2=14-21/dup");
  // The check value of the record (record_check.h), as docs/keyed-files.md tells it.
  EXPECT_EQ(one("SELECT k0, seq, record, k1, k2, check_value FROM records"),
            "00001|1|0000110000001" "20000002|10000001|20000002|1984919218992939997");
  // The inner query sorts the names so that the joined text does not depend on the order in which
  // the indexes were created.
  EXPECT_EQ(one("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_schema WHERE type = 'index' "
                "AND name LIKE 'records_%' ORDER BY name)"),
            "records_k1 records_k2");
  sqlite3_close(db);
}

// A file written before records had check values (format 1, no check
// column) reads and writes as it did, unchecked; its layout is still
// checked.
TEST_F(KeyedFileTest, AFileOfTheFormatBeforeCheckValuesReadsAndWritesUnchecked) {
  const std::string path = dir.path("AMB.DTA");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string one = amb("10101012", "CONSULTA");
    const std::string two = amb("10101020", "CONSULTA");
    // The tables are made by hand, without a check column and with 1 in meta. The CASTs are needed
    // because a BLOB column converts nothing and SQLite never treats text as equal to a blob, so
    // keys stored as text would not match keys given as blobs.
    const std::string sql =
        "CREATE TABLE meta(format INTEGER NOT NULL, record_length INTEGER NOT NULL,"
        " key_layout TEXT NOT NULL);"
        "CREATE TABLE records(k0 BLOB NOT NULL PRIMARY KEY, seq INTEGER NOT NULL,"
        " record BLOB NOT NULL, k1 BLOB NOT NULL) WITHOUT ROWID;"
        "CREATE INDEX records_k1 ON records(k1, seq);"
        "INSERT INTO meta VALUES(1, 58, '58:k0=1-8,k1=9-58/dup');"
        "INSERT INTO records VALUES(CAST('10101012' AS BLOB), 1, CAST('" + one + "' AS BLOB), CAST('" +
        one.substr(8) + "' AS BLOB));"
        "INSERT INTO records VALUES(CAST('10101020' AS BLOB), 2, CAST('" + two + "' AS BLOB), CAST('" +
        two.substr(8) + "' AS BLOB));";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  {
    KeyedFile other(path, layouts::tuss_amb_links);
    EXPECT_EQ(code(other.open(OpenMode::input)), "39");
  }
  {
    KeyedFile f(path, layouts::amb);
    ASSERT_EQ(code(f.open(OpenMode::input_output)), "00");
    std::string r = amb("10101020", "");
    EXPECT_EQ(code(f.read(0, std::span<char>(r))), "00");
    EXPECT_EQ(r, amb("10101020", "CONSULTA"));
    // The new record shares CONSULTA with the two already there, hence "02". The rewrite after it
    // moves 10101012 to a description of its own, hence "00".
    EXPECT_EQ(code(f.write(amb("10101039", "CONSULTA"))), "02");
    EXPECT_EQ(code(f.rewrite(amb("10101012", "CONSULTA EM CASA"))), "00");
    ASSERT_EQ(code(f.close()), "00");
  }
  KeyedFile f(path, layouts::amb);
  ASSERT_EQ(code(f.open(OpenMode::input)), "00");
  // With 10101012 moved away, 10101020 is the earliest CONSULTA, and 10101039 behind it makes the
  // status "02".
  std::string r = amb("", "CONSULTA");
  EXPECT_EQ(code(f.read(1, std::span<char>(r))), "02");
  EXPECT_EQ(r, amb("10101020", "CONSULTA"));
  // Reading goes on along key 1, the key of the last read. After the padded CONSULTA comes
  // CONSULTA EM CASA, because a blank sorts before 'E'.
  EXPECT_EQ(read_on(f, 58), (std::vector<std::string>{amb("10101039", "CONSULTA"),
                                                      amb("10101012", "CONSULTA EM CASA")}));
  ASSERT_EQ(code(f.start(0, Position::greater_or_equal, amb("", ""))), "00");
  EXPECT_EQ(read_on(f, 58), (std::vector<std::string>{amb("10101012", "CONSULTA EM CASA"),
                                                      amb("10101020", "CONSULTA"),
                                                      amb("10101039", "CONSULTA")}));
}

TEST_F(KeyedFileTest, AReadOnlyFileOpensForInputButNotForInputOutput) {
  // Root may write to a file of mode 0444, so input-output would open and the expected "37" could
  // not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  const std::string path = dir.path("AMB.DTA");
  make_file(path, layouts::amb, {amb("1", "A")});
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  KeyedFile f(path, layouts::amb);
  EXPECT_EQ(code(f.open(OpenMode::input_output)), "37");
  EXPECT_EQ(code(f.open(OpenMode::input)), "00");
}

}  // namespace
}  // namespace zq
