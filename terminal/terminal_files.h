// The terminal's files, in the order in which the terminal declares them;
// that is also the order in which they are closed when the program ends.
//
//   1 settings file        ZQAUT.DTA in PRG  relative, 94
//   2 BENEF                BEN.DTA           keyed, 97
//   3 AMB                  AMB.DTA           keyed, 58
//   4 TUS                  TUS.DTA           keyed, 58
//   5 TXA                  TXA.DTA           keyed, 21
//   6 HONOR                HON.DTA           keyed, 147
//   7 procedure work file  ZQAUT.DTA in TMP  keyed, 154
//   8 TRABALHOW            exchange file     line sequential, 154
//
// Files 2 to 6 keep their status and test it only where the workflow says
// so. Files 1, 7 and 8 hand every status whose first character is above "2"
// to the common file-error report (check() below) and go on.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zq/file_status.h"
#include "zq/folder_join.h"
#include "zq/keyed_file.h"
#include "zq/line_file.h"
#include "zq/relative_file.h"
#include "zq/settings.h"

namespace zq::terminal {

inline constexpr const char* kSettingsFileName = "ZQAUT.DTA (settings file)";
inline constexpr const char* kWorkFileName = "ZQAUT.DTA (procedure work file)";
inline constexpr const char* kExchangeFileName = "TRABALHOW (exchange file)";
inline constexpr const char* kConfirmedFileName = "HON.DTA";

// A record struct (char arrays only) as the record area of a file.
template <class Record>
std::span<char> record_bytes(Record& record) {
  return {reinterpret_cast<char*>(&record), sizeof record};
}
template <class Record>
std::span<const char> record_bytes(const Record& record) {
  return {reinterpret_cast<const char*>(&record), sizeof record};
}

struct TerminalFiles {
  explicit TerminalFiles(const PathSettings& paths);

  RelativeFile settings;  // 1
  KeyedFile beneficiaries;  // 2 BENEF
  KeyedFile amb;  // 3 AMB
  KeyedFile tuss;  // 4 TUS
  KeyedFile links;  // 5 TXA
  KeyedFile confirmed;  // 6 HONOR
  KeyedFile work;  // 7 procedure work file
  // 8 TRABALHOW: one exchange file at a time, opened for input or output
  // under the name the workflow sets before each open.
  std::optional<LineReader> exchange_in;
  std::optional<LineWriter> exchange_out;

  // Closes every file that is open, in the order of the table; a file that
  // is not open is left alone.
  void close_all();
};

// Hands a status whose first character is above "2" to the common
// file-error report with the file's name and path; returns the status.
FileStatus check(FileStatus status, std::string_view file_name, std::string_view path);

inline FileStatus check_work(KeyedFile& work, FileStatus status) {
  return check(status, kWorkFileName, work.path());
}

}  // namespace zq::terminal
