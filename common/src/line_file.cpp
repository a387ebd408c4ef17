#include "zq/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_errors.h"
#include "zq/drive_path.h"
#include "zq/error_report.h"

namespace zq {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

}  // namespace

// ---- LineReader -----------------------------------------------------------

LineReader::LineReader(std::string path, std::size_t record_length)
    : path_(std::move(path)), record_length_(record_length) {}

LineReader::~LineReader() {
  if (file_) std::fclose(file_);
}

FileStatus LineReader::open() {
  if (file_) return FileStatus::already_open();
  const std::string host = host_path(path_);
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return detail::status_from_errno(errno);
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return FileStatus::not_permitted();
  }
  file_ = ::fdopen(fd, "rb");
  if (!file_) {
    ::close(fd);
    return FileStatus::io_error();
  }
  if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  buf_pos_ = buf_len_ = 0;
  line_number_ = 0;
  cut_ = failed_ = at_end_ = false;
  return FileStatus::ok();
}

FileStatus LineReader::read(std::span<char> record) {
  if (!file_) return FileStatus::not_open_input();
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
      ssize_t n;
      do {
        n = ::read(fileno(file_), buf_.get(), kBufferSize);
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        failed_ = true;
        log_line("line file", path_ + ": read failed after line " + std::to_string(line_number_) +
                                  ": " + std::strerror(errno));
        return FileStatus::io_error();
      }
      buf_pos_ = 0;
      buf_len_ = static_cast<std::size_t>(n);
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
  if (!file_) return FileStatus::not_open();
  const bool bad = std::fclose(file_) != 0;
  file_ = nullptr;
  buf_.reset();
  return bad ? FileStatus::io_error() : FileStatus::ok();
}

// ---- LineWriter -----------------------------------------------------------

LineWriter::LineWriter(std::string path) : path_(std::move(path)) {}

LineWriter::~LineWriter() {
  if (file_) std::fclose(file_);
}

FileStatus LineWriter::open(unsigned mode) {
  if (file_) return FileStatus::already_open();
  const std::string host = host_path(path_);
  const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                        static_cast<mode_t>(mode));
  if (fd < 0) return detail::status_from_errno(errno, true);
  // An existing file keeps its bits unless they allow more than asked for
  // (a file that carries a secret must not stay readable by others).
  struct stat st{};
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077 & ~static_cast<mode_t>(mode)) != 0)
    (void)::fchmod(fd, static_cast<mode_t>(mode));
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    ::close(fd);
    return FileStatus::io_error();
  }
  failed_ = false;
  return FileStatus::ok();
}

FileStatus LineWriter::write(std::string_view line) {
  if (!file_) return FileStatus::not_open_output();
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
      std::fwrite("\r\n", 1, 2, file_) != 2) {
    failed_ = true;
    return FileStatus::io_error();
  }
  return FileStatus::ok();
}

FileStatus LineWriter::close() {
  if (!file_) return FileStatus::not_open();
  bool bad = failed_ || std::fflush(file_) != 0;
  bad = std::fclose(file_) != 0 || bad;
  file_ = nullptr;
  return bad ? FileStatus::io_error() : FileStatus::ok();
}

}  // namespace zq
