/*
 * Runs HonReader against keyed files written for each test, and checks which records a selection
 * gives, in what order and with what final status. Records are built by make, stored through
 * write_hon, then selected and drained by read_all, which turns each one into a comparable string.
 * A selection must come before any reading, and a new one restarts the same reader. Other tests
 * cross the reader's limit of 1024 records a batch, write through a second KeyedFile between
 * batches, and open files that are missing or of the wrong kind.
 */
#include "zq/hon_reader.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_checks.h"
#include "test_folder.h"
#include "zq/field.h"

namespace zq {
namespace {

using zq::test::code;
using zq::test::read_file;
using zq::test::TestFolder;
using zq::test::write_file;

// The fields the selections search by. Their texts are 8, 5, 4 and 8 characters wide, so the
// strings read_all builds have fixed offsets.
struct Rec {
  std::string date, beneficiary, provider, procedure;
};

confirmed_procedure make(const Rec& r, std::string_view number = "0000001") {
  confirmed_procedure p;
  // The whole struct is written as one record, so the fields not set below must hold defined bytes
  // too.
  std::memset(&p, ' ', sizeof p);
  put_text(span(p.run_date), r.date);
  put_text(span(p.beneficiary_code), r.beneficiary);
  put_text(span(p.provider_code), r.provider);
  put_text(span(p.procedure_code), r.procedure);
  put_text(span(p.beneficiary_flag), "1");
  put_text(span(p.central_number_1), number);
  return p;
}

// Only a view: the record must outlive it. In write(bytes(make(r))) the temporary lives until the
// full expression ends, which is long enough.
std::span<const char> bytes(const confirmed_procedure& p) {
  return {reinterpret_cast<const char*>(&p), sizeof p};
}

// Records go in one by one in the order given, and that order is what the tests expect among equal
// key values. The ASSERT macros need a void function, and a failure returns from this helper only.
void write_hon(const std::string& path, const std::vector<Rec>& records) {
  KeyedFile f(path, layouts::confirmed);
  ASSERT_EQ(code(f.open(OpenMode::output)), "00");
  // Only the first status digit is checked, because a write that repeats an alternate key value
  // may succeed with "02" instead of "00".
  for (const auto& r : records) ASSERT_EQ(f.write(bytes(make(r))).first(), '0');
  ASSERT_EQ(code(f.close()), "00");
}

// "date/beneficiary/provider/procedure" of every record of the selection.
std::vector<std::string> read_all(HonReader& hon) {
  std::vector<std::string> out;
  confirmed_procedure p;
  FileStatus st;
  // Any status but success ends the loop; the check after it tells the normal end, "10", from a
  // read error.
  while ((st = hon.next(p)).is_ok())
    out.push_back(std::string(view(p.run_date)) + "/" + std::string(view(p.beneficiary_code)) +
                  "/" + std::string(view(p.provider_code)) + "/" +
                  std::string(view(p.procedure_code)));
  EXPECT_EQ(code(st), "10");
  return out;
}

// Two providers, a month border, two beneficiaries; written out of date
// order, as a terminal whose clock was set back would.
const std::vector<Rec> kRecords = {
    {"20260131", "00007", "0034", "70707014"}, {"20260130", "00007", "0012", "70707014"},
    {"20260131", "00009", "0012", "70707022"}, {"20260201", "00007", "0012", "70707030"},
    {"20260131", "00007", "0012", "70707049"}, {"20251231", "00009", "0034", "70707014"},
    {"20260201", "00009", "0056", "70707014"}, {"20260101", "00009", "0012", "70707014"},
};

TEST(HonReader, SelectionsGiveTheirRecordsInKeyOrder) {
  TestFolder dir;
  const std::string path = dir.path("HON.DTA");
  write_hon(path, kRecords);
  HonReader hon(path);
  // open() only checks that the file can be opened and closes it again; next() opens it anew for
  // each batch.
  ASSERT_EQ(code(hon.open()), "00");

  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas below capture nothing.
    void (*select)(HonReader&);
    std::vector<std::string> want;
  };
  // The all-providers cases exercise the jumps in admit(). For 20251231 alone, provider 0012
  // starts at 20260101, after the period, so the reader jumps to 0034. It takes that provider's
  // 20251231, finds 20260131 too late and jumps to 0056, whose only date is also too late. No key
  // follows, and the selection ends with one record.
  const std::vector<Case> cases = {
      {"one provider's January: both ends of the month, same day in the order recorded",
       [](HonReader& h) { h.select_provider("0012", "20260101", "20260131"); },
       {"20260101/00009/0012/70707014", "20260130/00007/0012/70707014",
        "20260131/00009/0012/70707022", "20260131/00007/0012/70707049"}},
      {"one day: the first of the next month",
       [](HonReader& h) { h.select_provider("0012", "20260201", "20260201"); },
       {"20260201/00007/0012/70707030"}},
      {"a provider without records in the period",
       [](HonReader& h) { h.select_provider("0056", "20260101", "20260131"); },
       {}},
      {"every provider's January, provider by provider",
       [](HonReader& h) { h.select_all_providers("20260101", "20260131"); },
       {"20260101/00009/0012/70707014", "20260130/00007/0012/70707014",
        "20260131/00009/0012/70707022", "20260131/00007/0012/70707049",
        "20260131/00007/0034/70707014"}},
      {"every provider's last day of the year", 
       [](HonReader& h) { h.select_all_providers("20251231", "20251231"); },
       {"20251231/00009/0034/70707014"}},
      {"one beneficiary, by date",
       [](HonReader& h) { h.select_beneficiary("00009", "00000000", "99999999"); },
       {"20251231/00009/0034/70707014", "20260101/00009/0012/70707014",
        "20260131/00009/0012/70707022", "20260201/00009/0056/70707014"}},
      {"one beneficiary in a period",
       [](HonReader& h) { h.select_beneficiary("00007", "20260131", "20260131"); },
       {"20260131/00007/0034/70707014", "20260131/00007/0012/70707049"}},
      {"one procedure, in the order recorded",
       [](HonReader& h) { h.select_procedure("70707014"); },
       {"20260131/00007/0034/70707014", "20260130/00007/0012/70707014",
        "20251231/00009/0034/70707014", "20260201/00009/0056/70707014",
        "20260101/00009/0012/70707014"}},
      {"a procedure never recorded",
       [](HonReader& h) { h.select_procedure("99999999"); },
       {}},
  };
  for (const auto& c : cases) {
    // One reader serves all cases, so each selection must also clear the batch, position and end
    // mark left by the case before.
    c.select(hon);
    EXPECT_EQ(read_all(hon), c.want) << c.name;
  }
}

// More records than one batch, many of them on one key value: the reader
// goes on where it stopped, neither repeating nor losing a record.
TEST(HonReader, LongSelectionsGoOnAcrossBatches) {
  TestFolder dir;
  const std::string path = dir.path("HON.DTA");
  std::vector<Rec> records;
  // Odd numbers get 20260110 and even ones 20260111, so dates alternate in write order. Every
  // fifth record goes to provider 0034, and procedures repeat in threes.
  for (int i = 0; i < 2600; ++i) {
    char ben[6], proc[9];
    std::snprintf(ben, sizeof ben, "%05d", i);
    std::snprintf(proc, sizeof proc, "%08d", 70000000 + i % 3);
    const char* date = i % 2 ? "20260110" : "20260111";
    records.push_back({date, ben, i % 5 ? "0012" : "0034", proc});
  }
  write_hon(path, records);
  // No open() is needed first, as next() opens the file itself.
  HonReader hon(path);

  hon.select_provider("0012", "20260101", "20260131");
  std::vector<std::string> got = read_all(hon);
  // The expected order is by date, then as written within a date, which is the order of equal key
  // values.
  std::vector<std::string> want;
  for (const char* date : {"20260110", "20260111"})
    for (const auto& r : records)
      if (r.provider == "0012" && r.date == date)
        want.push_back(r.date + "/" + r.beneficiary + "/" + r.provider + "/" + r.procedure);
  // Four fifths of 2600 records, read in batches of 1024, 1024 and 32.
  EXPECT_EQ(got.size(), 2080u);
  EXPECT_EQ(got, want);

  hon.select_all_providers("20260111", "20260111");
  // The 1300 even numbers: 1040 of provider 0012, so the first batch ends inside one key value,
  // then 260 of 0034.
  EXPECT_EQ(read_all(hon).size(), 1300u);

  hon.select_procedure("70000001");
  got = read_all(hon);
  ASSERT_EQ(got.size(), 867u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Procedure 70000001 belongs to numbers 1, 4, 7 up to 2599, which makes 867 records; the one
    // at index i has number 3 * i + 1.
    std::string ben = std::to_string(3 * i + 1);
    ben.insert(0, 5 - ben.size(), '0');
    // The beneficiary starts at offset 9, after the eight date characters and a slash.
    EXPECT_EQ(got[i].substr(9, 5), ben) << i;
  }
}

// The reader changes nothing, and holds no lock between batches: the
// terminal can record while a report is being read.
TEST(HonReader, NeverWritesAndLetsTheTerminalRecordMeanwhile) {
  TestFolder dir;
  const std::string path = dir.path("HON.DTA");
  std::vector<Rec> records;
  for (int i = 0; i < 1500; ++i) {
    char ben[6];
    std::snprintf(ben, sizeof ben, "%05d", i);
    records.push_back({"20260105", ben, "0012", "70707014"});
  }
  write_hon(path, records);
  const std::string before = read_file(path);

  HonReader hon(path);
  hon.select_provider("0012", "20260101", "20260131");
  confirmed_procedure p;
  // This first call fetches 1024 records and closes the file, leaving 476 for a later batch.
  ASSERT_EQ(code(hon.next(p)), "00");

  KeyedFile terminal(path, layouts::confirmed);
  ASSERT_EQ(code(terminal.open(OpenMode::input_output)), "00");
  // Dated after all the others, this record sorts behind the reader's position, so the second
  // batch must find it.
  ASSERT_TRUE(terminal.write(bytes(make({"20260106", "00001", "0012", "70707022"}))).is_ok());
  ASSERT_EQ(code(terminal.close()), "00");
  // Taken after the terminal closes, so that any later difference would come from the reader.
  const std::string after_write = read_file(path);

  // Starts at 1 for the record already read above.
  int n = 1;
  while (hon.next(p).is_ok()) ++n;
  // The record written after the reader's position is given too.
  EXPECT_EQ(n, 1501);
  EXPECT_EQ(read_file(path), after_write);
  EXPECT_NE(before, after_write);

  // While the terminal has the file open (its writes in the write-ahead
  // log), the reader sees what it has recorded, and the terminal goes on.
  ASSERT_EQ(code(terminal.open(OpenMode::input_output)), "00");
  ASSERT_TRUE(terminal.write(bytes(make({"20260107", "00002", "0012", "70707022"}))).is_ok());
  hon.select_provider("0012", "20260107", "20260107");
  EXPECT_EQ(read_all(hon), std::vector<std::string>{"20260107/00002/0012/70707022"});
  // The read before this has closed the file, so the terminal's write must succeed at once.
  ASSERT_TRUE(terminal.write(bytes(make({"20260107", "00003", "0012", "70707022"}))).is_ok());
  ASSERT_EQ(code(terminal.close()), "00");
  hon.select_procedure("70707022");
  // The three records the terminal added; the first 1500 all have procedure 70707014.
  EXPECT_EQ(read_all(hon).size(), 3u);
  const std::string after_writes = read_file(path);

  // A file the reader may only read.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  hon.select_procedure("70707022");
  EXPECT_EQ(read_all(hon).size(), 3u);
  EXPECT_EQ(read_file(path), after_writes);
}

TEST(HonReader, AFileThatIsNotThereOrNotAHonFile) {
  TestFolder dir;
  HonReader missing(dir.path("HON.DTA"));
  EXPECT_EQ(code(missing.open()), "35");
  missing.select_provider("0012", "20260101", "20260131");
  confirmed_procedure p;
  // A failed open reaches the caller as "35" and is not taken for an empty selection. It does not
  // mark the selection as ended, so another call would try the open again.
  EXPECT_EQ(code(missing.next(p)), "35");

  write_file(dir.path("GARBAGE.DTA"), std::string(4096, 'x'));
  EXPECT_EQ(code(HonReader(dir.path("GARBAGE.DTA")).open()), "39");

  KeyedFile ben(dir.path("BEN.DTA"), layouts::beneficiaries);
  ASSERT_EQ(code(ben.open(OpenMode::output)), "00");
  ASSERT_EQ(code(ben.close()), "00");
  // A well-formed keyed file, but with the layout of another table: it is refused with the same
  // status as garbage.
  EXPECT_EQ(code(HonReader(dir.path("BEN.DTA")).open()), "39");

  // Nothing selected yet: nothing to give.
  write_hon(dir.path("HON.DTA"), kRecords);
  HonReader fresh(dir.path("HON.DTA"));
  // The file has records, so "10" here comes from the missing selection; next() returns before
  // opening anything.
  EXPECT_EQ(code(fresh.next(p)), "10");
}

}  // namespace
}  // namespace zq
