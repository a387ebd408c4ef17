/*
 * Reads and writes fixed-length records by number, counted from 1. Records lie end to end with no
 * header or marker, so the file's size alone tells which of them exist. open keeps the handle and
 * the mode, and read, write and rewrite test both before they touch the file. write takes numbers
 * beyond the present count and rewrite takes those within it, so the two never accept the same
 * record.
 */
#include "zq/relative_file.h"

#include "file_errors.h"
#include "zq/drive_path.h"

namespace zq {

RelativeFile::RelativeFile(std::string path, std::size_t record_length)
    : path_(std::move(path)), record_length_(record_length) {}

// The status is dropped here; a caller that must know whether the last writes reached the disk
// calls close itself.
RelativeFile::~RelativeFile() {
  if (file_.is_open()) (void)close();
}

bool RelativeFile::is_open() const { return file_.is_open(); }

FileStatus RelativeFile::open(OpenMode mode) {
  if (file_.is_open()) return FileStatus::already_open();
  const platform::Access access = mode == OpenMode::input          ? platform::Access::read
                                  : mode == OpenMode::input_output ? platform::Access::read_write
                                                                   : platform::Access::truncate;
  platform::File file;
  // Never through a link planted under the name (its target would be
  // rewritten); created for the owner only.
  if (platform::Errno err = file.open(path_, access))
    return detail::status_of_open(err, path_, host_path(path_), mode == OpenMode::output);
  platform::FileInfo info;
  if (file.info(&info) != 0 || info.kind != platform::FileKind::regular)
    return FileStatus::wrong_layout();
  // Set after the checks, so a refused open leaves the object closed and free for another try.
  file_ = std::move(file);
  mode_ = mode;
  return FileStatus::ok();
}

FileStatus RelativeFile::close() {
  if (!file_.is_open()) return FileStatus::not_open();
  FileStatus st;
  if (mode_ != OpenMode::input)
    if (platform::Errno err = file_.sync()) st = detail::status_from_errno(err);
  // The file is closed even when the sync failed, and the first failure is the one reported.
  if (file_.close() != 0 && st.is_ok()) st = FileStatus::io_error();
  return st;
}

// Record 3 of length 100 starts at 2 * 100 = 200. The number must not be 0, which would wrap round
// to 4294967295; callers refuse it first. The cast makes the product 64 bits wide.
std::uint64_t RelativeFile::offset_of(std::uint32_t record_number) const {
  return static_cast<std::uint64_t>(record_number - 1) * record_length_;
}

FileStatus RelativeFile::read(std::uint32_t record_number, std::span<char> record) {
  if (!file_.is_open() || mode_ == OpenMode::output) return FileStatus::not_open_input();
  if (record.size() != record_length_) return FileStatus::io_error();
  if (record_number == 0) return FileStatus::not_found();
  std::size_t got = 0;
  if (platform::Errno err = file_.read_at(offset_of(record_number), record, &got))
    return detail::status_from_errno(err);
  // A record not wholly in the file does not exist.
  if (got < record_length_) return FileStatus::not_found();
  return FileStatus::ok();
}

// Whole records count: 250 bytes of length 100 give 2, and a write of record 3 then starts over
// the partial one.
FileStatus RelativeFile::record_count(std::uint64_t* count) const {
  platform::FileInfo info;
  if (platform::Errno err = file_.info(&info)) return detail::status_from_errno(err);
  *count = info.size / record_length_;
  return FileStatus::ok();
}

FileStatus RelativeFile::write(std::uint32_t record_number, std::span<const char> record) {
  if (!file_.is_open() || mode_ == OpenMode::input) return FileStatus::not_open_output();
  if (record.size() != record_length_ || record_number == 0) return FileStatus::io_error();
  std::uint64_t count = 0;
  if (FileStatus st = record_count(&count); !st.is_ok()) return st;
  // Numbers may be skipped: with 2 records of 100 bytes, record 5 goes to offset 400, and the
  // count is then 5.
  if (record_number <= count) return FileStatus::duplicate_key();
  if (platform::Errno err = file_.write_at(offset_of(record_number), {record.data(), record.size()}))
    return detail::status_from_errno(err);
  // In output mode the sync is left to close, one for all the records.
  if (mode_ == OpenMode::input_output)
    if (platform::Errno err = file_.sync_data()) return detail::status_from_errno(err);
  return FileStatus::ok();
}

FileStatus RelativeFile::rewrite(std::uint32_t record_number, std::span<const char> record) {
  if (!file_.is_open() || mode_ != OpenMode::input_output) return FileStatus::not_open_io();
  if (record.size() != record_length_) return FileStatus::io_error();
  std::uint64_t count = 0;
  if (FileStatus st = record_count(&count); !st.is_ok()) return st;
  // 0 is refused here, before offset_of could wrap.
  if (record_number == 0 || record_number > count) return FileStatus::not_found();
  if (platform::Errno err = file_.write_at(offset_of(record_number), {record.data(), record.size()}))
    return detail::status_from_errno(err);
  if (platform::Errno err = file_.sync_data()) return detail::status_from_errno(err);
  return FileStatus::ok();
}

}  // namespace zq
