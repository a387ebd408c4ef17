#include "import_table.h"

#include <string>
#include <vector>

#include "script.h"
#include "zq/error_report.h"
#include "zq/folder_join.h"
#include "zq/keyed_file.h"
#include "zq/line_file.h"
#include "zq/platform.h"

namespace zq::transfer {
namespace {

// Lines cut because they were longer than the record: the first few are
// logged one by one, the rest counted.
constexpr std::uint64_t kCutLinesLogged = 10;

}  // namespace

bool import_table(const PathSettings& paths, const ReferenceTable& table) {
  const std::string name(table.text_name);
  const std::string keyed_name(table.keyed_name);
  const std::string text_path = in_folder(paths.download_folder, name);
  if (!platform::file_exists(text_path)) return false;

  const auto not_imported = [&](const std::string& why) {
    log_line(kLogSource, name + " not imported: " + why + "; " + keyed_name +
                             " and the text are kept for the next update");
    return false;
  };

  LineReader text(text_path, table.layout->record_length);
  FileStatus st = text.open();
  if (!st.is_ok()) {
    report_file_error(name, text_path, st);
    return not_imported("the text cannot be opened");
  }

  // The bulk build is made beside the installed file and renamed over it
  // at close, only when the whole text went in; given up, it leaves the
  // installed file as it was. Its sorted runs are spilled beside the text,
  // so memory stays bounded at any table size.
  const std::string keyed_path = in_folder(paths.tables_folder, keyed_name);
  KeyedFile build(keyed_path, *table.layout);
  st = build.open_bulk(paths.download_folder);
  if (!st.is_ok()) {
    report_file_error(keyed_name, keyed_path, st);
    (void)text.close();
    return not_imported(keyed_name + " cannot be built");
  }
  const auto abandon = [&](const std::string& why) {
    (void)build.abandon();
    (void)text.close();
    return not_imported(why);
  };

  std::vector<char> record(table.layout->record_length);
  std::uint64_t cut_lines = 0;
  for (;;) {
    st = text.read(record);
    if (!st.is_ok()) break;
    if (text.last_line_cut() && ++cut_lines <= kCutLinesLogged)
      log_line(kLogSource, name + " line " + std::to_string(text.line_number()) +
                               " is longer than " + std::to_string(record.size()) +
                               " characters; the rest of the line is left out");
    // A prime key that an earlier line wrote: the line is left out at close.
    const FileStatus written = build.write(record);
    if (written.is_serious()) {
      report_file_error(keyed_name, keyed_path, written);
      return abandon(keyed_name + " cannot be built");
    }
  }
  if (cut_lines > kCutLinesLogged)
    log_line(kLogSource, name + ": " + std::to_string(cut_lines) +
                             " lines in all were longer than the record and were cut");
  if (st != FileStatus::end_of_file()) {
    report_file_error(name, text_path, st);
    return abandon("the text could not be read after line " + std::to_string(text.line_number()));
  }

  st = build.close();
  if (!st.is_ok()) {
    report_file_error(keyed_name, keyed_path, st);
    (void)text.close();
    return not_imported(keyed_name + " cannot be built");
  }
  st = text.close();
  if (st.is_serious()) report_file_error(name, text_path, st);
  (void)platform::delete_file(text_path);
  return true;
}

}  // namespace zq::transfer
