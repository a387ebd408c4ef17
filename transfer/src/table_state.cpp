/*
 * Keeps the installed stamps in the state file and compares them with the server's to choose the
 * tables to fetch. A record is handled as raw characters: stamps are found by offset, and the
 * whole struct goes to the file calls as bytes. load_state runs first, since it creates a missing
 * file; the caller then changes stamps in memory and hands them to save_state.
 */
#include "table_state.h"

#include <cstring>

#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/platform.h"
#include "zq/relative_file.h"

namespace zq::transfer {
namespace {

constexpr std::size_t kStateRecord = sizeof(table_stamps);
// The offsets in stamp_of and set_stamp hold only while the record is three 8-character stamps
// without padding.
static_assert(kStateRecord == 24);

void check(const PathSettings& paths, FileStatus status) {
  if (status.is_serious()) report_file_error("state_file", paths.state_file, status);
}

std::span<char> bytes(table_stamps& s) { return {reinterpret_cast<char*>(&s), sizeof s}; }
std::span<const char> bytes(const table_stamps& s) {
  return {reinterpret_cast<const char*>(&s), sizeof s};
}

}  // namespace

// The view points into `stamps` and must not outlive it; index 2 covers characters 16 to 23.
std::string_view stamp_of(const table_stamps& stamps, int index) {
  return {reinterpret_cast<const char*>(&stamps) + index * kStampWidth, kStampWidth};
}

void set_stamp(table_stamps& stamps, int index, std::string_view value) {
  put_text({reinterpret_cast<char*>(&stamps) + index * kStampWidth, kStampWidth}, value);
}

table_stamps zero_stamps() {
  table_stamps s;
  std::memset(&s, '0', sizeof s);
  return s;
}

bool is_newer(std::string_view server, std::string_view installed) {
  // At equal width, digits compare in numeric order: "20250101" is greater than "20240103". An
  // equal stamp is not newer.
  return server.size() == kStampWidth && is_digits(server) && server > installed;
}

std::array<bool, kTableCount> select_tables(const table_stamps& server,
                                            const table_stamps& installed) {
  bool newer[3];
  for (int i = 0; i < 3; ++i) newer[i] = is_newer(stamp_of(server, i), stamp_of(installed, i));
  // If only the third stamp is newer, the result is {false, false, true, true}.
  return {newer[0], newer[1], newer[2], newer[1] || newer[2]};
}

table_stamps load_state(const PathSettings& paths) {
  table_stamps installed = zero_stamps();
  if (!platform::file_exists(paths.state_file)) {
    RelativeFile create(paths.state_file, kStateRecord);
    FileStatus st = create.open(OpenMode::output);
    check(paths, st);
    if (st.is_ok()) {
      check(paths, create.write(1, bytes(installed)));
      check(paths, create.close());
    }
  }
  RelativeFile state(paths.state_file, kStateRecord);
  FileStatus st = state.open(OpenMode::input_output);
  check(paths, st);
  if (!st.is_ok()) return installed;
  // Read into a separate record, so that a failed read cannot disturb the zeros in `installed`.
  table_stamps record;
  st = state.read(1, bytes(record));
  check(paths, st);
  if (st.is_ok()) installed = record;  // no record 1 ("23"): zeros, as for a new file
  check(paths, state.close());
  return installed;
}

void save_state(const PathSettings& paths, const table_stamps& installed) {
  RelativeFile state(paths.state_file, kStateRecord);
  FileStatus st = state.open(OpenMode::input_output);
  check(paths, st);
  if (!st.is_ok()) return;
  table_stamps record;
  // Only the status of this read matters: it chooses between rewrite and write, and any other
  // failure leaves the record alone.
  st = state.read(1, bytes(record));
  check(paths, st);
  if (st.is_ok())
    check(paths, state.rewrite(1, bytes(installed)));
  else if (st == FileStatus::not_found())
    check(paths, state.write(1, bytes(installed)));
  check(paths, state.close());
}

}  // namespace zq::transfer
