#include "zq/line_file.h"

#include <cstring>

#include "file_errors.h"
#include "zq/drive_path.h"
#include "zq/error_report.h"

namespace zq {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
// The writer's buffer: lines are written out in pieces of about this size.
constexpr std::size_t kWriteBufferSize = 64 * 1024;

}  // namespace

// ---- LineReader -----------------------------------------------------------

LineReader::LineReader(std::string path, std::size_t record_length)
    : path_(std::move(path)), record_length_(record_length) {}

LineReader::~LineReader() = default;

FileStatus LineReader::open() {
  if (file_.is_open()) return FileStatus::already_open();
  platform::File file;
  if (platform::Errno err = file.open(path_, platform::Access::read))
    return detail::status_from_errno(err);
  platform::FileInfo info;
  if (file.info(&info) == 0 && info.kind == platform::FileKind::folder)
    return FileStatus::not_permitted();
  file_ = std::move(file);
  if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  buf_pos_ = buf_len_ = 0;
  line_number_ = 0;
  cut_ = failed_ = at_end_ = false;
  return FileStatus::ok();
}

FileStatus LineReader::read(std::span<char> record) {
  if (!file_.is_open()) return FileStatus::not_open_input();
  if (failed_ || at_end_) return FileStatus::no_position();
  if (record.size() != record_length_) {
    log_line("line file", path_ + ": record area of " + std::to_string(record.size()) +
                              " bytes for lines of " + std::to_string(record_length_));
    return FileStatus::io_error();
  }
  cut_ = false;
  std::size_t filled = 0;
  bool any = false;         // a byte of this line was seen
  bool pending_cr = false;  // a CR ended the last chunk: data, unless LF follows

  // Copies bytes of the line into the record; what does not fit only
  // decides whether the line was cut.
  auto emit = [&](const char* p, std::size_t n) {
    const std::size_t room = record_length_ - filled;
    const std::size_t take = n < room ? n : room;
    if (take) std::memcpy(record.data() + filled, p, take);
    filled += take;
    for (std::size_t i = take; i < n && !cut_; ++i)
      if (p[i] != ' ') cut_ = true;
  };

  for (;;) {
    if (buf_pos_ == buf_len_) {
      std::size_t n = 0;
      if (platform::Errno err = file_.read({buf_.get(), kBufferSize}, &n)) {
        failed_ = true;
        log_line("line file", path_ + ": read failed after line " + std::to_string(line_number_) +
                                  ": " + platform::describe(err));
        return FileStatus::io_error();
      }
      buf_pos_ = 0;
      buf_len_ = n;
      if (n == 0) {  // end of file; a CR that ends the file ends its last line
        if (!any) {
          at_end_ = true;
          return FileStatus::end_of_file();
        }
        break;
      }
    }
    any = true;
    const char* start = buf_.get() + buf_pos_;
    const std::size_t avail = buf_len_ - buf_pos_;
    const auto* nl = static_cast<const char*>(std::memchr(start, '\n', avail));
    std::size_t len = nl ? static_cast<std::size_t>(nl - start) : avail;
    if (pending_cr) {
      if (nl && len == 0) {
        pending_cr = false;  // CR LF split over two reads
      } else {
        emit("\r", 1);
        pending_cr = false;
      }
    }
    if (nl) {
      if (len > 0 && start[len - 1] == '\r') --len;  // CR LF
      emit(start, len);
      buf_pos_ += static_cast<std::size_t>(nl - start) + 1;
      break;
    }
    if (len > 0 && start[len - 1] == '\r') {
      pending_cr = true;
      --len;
    }
    emit(start, len);
    buf_pos_ = buf_len_;
  }
  if (filled < record_length_) std::memset(record.data() + filled, ' ', record_length_ - filled);
  ++line_number_;
  return FileStatus::ok();
}

FileStatus LineReader::close() {
  if (!file_.is_open()) return FileStatus::not_open();
  const bool bad = file_.close() != 0;
  buf_.reset();
  return bad ? FileStatus::io_error() : FileStatus::ok();
}

// ---- LineWriter -----------------------------------------------------------

LineWriter::LineWriter(std::string path) : path_(std::move(path)) {}

LineWriter::~LineWriter() = default;

FileStatus LineWriter::open(unsigned mode) {
  if (file_.is_open()) return FileStatus::already_open();
  platform::File file;
  if (platform::Errno err = file.open(path_, platform::Access::truncate, mode))
    return detail::status_of_open(err, path_, host_path(path_), true);
  // An existing file keeps its bits unless they allow more than asked for
  // (a file that carries a secret must not stay readable by others).
  (void)file.restrict_permissions(mode);
  file_ = std::move(file);
  buffer_.clear();
  buffer_.reserve(kWriteBufferSize);
  failed_ = false;
  return FileStatus::ok();
}

bool LineWriter::flush() {
  if (!failed_ && !buffer_.empty() && file_.write_all(buffer_) != 0) failed_ = true;
  buffer_.clear();
  return !failed_;
}

FileStatus LineWriter::write(std::string_view line) {
  if (!file_.is_open()) return FileStatus::not_open_output();
  if (failed_) return FileStatus::io_error();
  buffer_.append(line);
  buffer_.append("\r\n");
  if (buffer_.size() >= kWriteBufferSize && !flush()) return FileStatus::io_error();
  return FileStatus::ok();
}

FileStatus LineWriter::close() {
  if (!file_.is_open()) return FileStatus::not_open();
  bool bad = !flush();
  bad = file_.close() != 0 || bad;
  buffer_.clear();
  buffer_.shrink_to_fit();
  return bad ? FileStatus::io_error() : FileStatus::ok();
}

}  // namespace zq
