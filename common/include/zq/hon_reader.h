// Reading HON.DTA, the terminal's record of confirmed procedures, without
// ever changing it.
//
//   HonReader hon(in_folder(paths.tables_folder, "HON.DTA"));
//   if (!hon.open().is_ok()) ...                      // "35" absent, "39" not a HON.DTA
//   hon.select_provider("0012", "20260101", "20260131");
//   confirmed_procedure p;
//   while (hon.next(p).is_ok()) ...                   // "10" after the last
//
// A selection goes through one of the file's keys, so it reads only the
// records it gives. The file is opened read-only and only while a batch
// of records is fetched: between batches the reader holds no lock, so the
// terminal can record a confirmation while a long report is written out,
// and the memory used does not grow with the number of records. A record
// recorded meanwhile may or may not be given, as it falls before or after
// the reader's position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zq/file_status.h"
#include "zq/keyed_file.h"
#include "zq/records.h"

namespace zq {

class HonReader {
 public:
  // `path`: a system path ("C:\ZQ\DTA\HON.DTA") or a host path.
  explicit HonReader(std::string path);

  // Checks that the file opens read-only as a HON.DTA, and closes it again:
  // "00", or the open's status ("35" absent, "37" not readable, "39" not a
  // HON.DTA, "30" unreadable). Each selection opens it again as it reads.
  FileStatus open();

  // Selections. Each replaces the one before; next() then gives its
  // records. Dates are YYYYMMDD, both ends included; codes are given over
  // their whole width (provider 4 digits, beneficiary 5, procedure 8).
  //
  // One provider's records from `from` to `to`, by date, and on one day in
  // the order they were recorded (key 6).
  void select_provider(std::string_view provider, std::string_view from, std::string_view to);
  // Every provider's records from `from` to `to`: provider by provider in
  // ascending code, each as select_provider gives them.
  void select_all_providers(std::string_view from, std::string_view to);
  // One beneficiary's records from `from` to `to`, by date, and on one day
  // in the order they were recorded (key 5).
  void select_beneficiary(std::string_view beneficiary_code, std::string_view from,
                          std::string_view to);
  // Every record of one procedure code, in the order recorded (key 4).
  void select_procedure(std::string_view procedure_code);

  // The next record of the selection: "00"; "10" after the last one (and
  // when there is no selection); a status above "2" when the file could not
  // be read (logged by the keyed-file layer).
  FileStatus next(confirmed_procedure& out);

  const std::string& path() const { return file_.path(); }

 private:
  void select(int key, std::string low, std::string high, bool all_providers);
  FileStatus fill_batch();
  FileStatus resume();
  // Whether `rec` is in the selection; may move the file's position to the
  // next place worth reading (all providers). `done` when nothing further
  // can be.
  FileStatus admit(const confirmed_procedure& rec, bool& take, bool& done);

  KeyedFile file_;
  int key_ = 0;
  std::string low_;   // key value where the selection starts
  std::string high_;  // the selection ends after the key values starting with <= this
  bool all_providers_ = false;
  std::string from_, to_;

  std::vector<confirmed_procedure> batch_;
  std::size_t at_ = 0;
  bool selected_ = false;
  bool started_ = false;    // a batch has been read from the file
  bool exhausted_ = false;  // the file has nothing further for the selection
  confirmed_procedure last_{};  // the last record read, where the next batch goes on
};

}  // namespace zq
