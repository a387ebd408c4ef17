#include "zq/relative_file.h"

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

// The whole of `n` bytes at `offset`; false with errno set on failure.
bool pwrite_all(int fd, const char* data, std::size_t n, off_t offset) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, data, n, offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
    offset += w;
  }
  return true;
}

// Bytes read (fewer at the end of the file), or -1 with errno set.
ssize_t pread_all(int fd, char* data, std::size_t n, off_t offset) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, data + done, n - done, offset + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

RelativeFile::RelativeFile(std::string path, std::size_t record_length)
    : path_(std::move(path)), record_length_(record_length) {}

RelativeFile::~RelativeFile() {
  if (fd_ >= 0) (void)close();
}

bool RelativeFile::is_open() const { return fd_ >= 0; }

FileStatus RelativeFile::open(OpenMode mode) {
  if (fd_ >= 0) return FileStatus::already_open();
  const std::string host = host_path(path_);
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::input: flags |= O_RDONLY; break;
    case OpenMode::input_output: flags |= O_RDWR; break;
    case OpenMode::output: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  const int fd = ::open(host.c_str(), flags, 0644);
  if (fd < 0) return detail::status_from_errno(errno, mode == OpenMode::output);
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileStatus::wrong_layout();
  }
  fd_ = fd;
  mode_ = mode;
  return FileStatus::ok();
}

FileStatus RelativeFile::close() {
  if (fd_ < 0) return FileStatus::not_open();
  FileStatus st;
  if (mode_ != OpenMode::input && ::fsync(fd_) != 0) st = detail::status_from_errno(errno);
  if (::close(fd_) != 0 && st.is_ok()) st = FileStatus::io_error();
  fd_ = -1;
  return st;
}

FileStatus RelativeFile::read(std::uint32_t record_number, std::span<char> record) {
  if (fd_ < 0 || mode_ == OpenMode::output) return FileStatus::not_open_input();
  if (record.size() != record_length_) return FileStatus::io_error();
  if (record_number == 0) return FileStatus::not_found();
  const off_t offset = static_cast<off_t>(record_number - 1) * static_cast<off_t>(record_length_);
  const ssize_t n = pread_all(fd_, record.data(), record_length_, offset);
  if (n < 0) return detail::status_from_errno(errno);
  // A record not wholly in the file does not exist.
  if (static_cast<std::size_t>(n) < record_length_) return FileStatus::not_found();
  return FileStatus::ok();
}

namespace {

// The number of whole records in the file, or -1 with errno set.
long long record_count(int fd, std::size_t record_length) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<long long>(st.st_size) / static_cast<long long>(record_length);
}

}  // namespace

FileStatus RelativeFile::write(std::uint32_t record_number, std::span<const char> record) {
  if (fd_ < 0 || mode_ == OpenMode::input) return FileStatus::not_open_output();
  if (record.size() != record_length_ || record_number == 0) return FileStatus::io_error();
  const long long count = record_count(fd_, record_length_);
  if (count < 0) return detail::status_from_errno(errno);
  if (record_number <= count) return FileStatus::duplicate_key();
  const off_t offset = static_cast<off_t>(record_number - 1) * static_cast<off_t>(record_length_);
  if (!pwrite_all(fd_, record.data(), record_length_, offset)) return detail::status_from_errno(errno);
  if (mode_ == OpenMode::input_output && ::fdatasync(fd_) != 0)
    return detail::status_from_errno(errno);
  return FileStatus::ok();
}

FileStatus RelativeFile::rewrite(std::uint32_t record_number, std::span<const char> record) {
  if (fd_ < 0 || mode_ != OpenMode::input_output) return FileStatus::not_open_io();
  if (record.size() != record_length_) return FileStatus::io_error();
  const long long count = record_count(fd_, record_length_);
  if (count < 0) return detail::status_from_errno(errno);
  if (record_number == 0 || record_number > count) return FileStatus::not_found();
  const off_t offset = static_cast<off_t>(record_number - 1) * static_cast<off_t>(record_length_);
  if (!pwrite_all(fd_, record.data(), record_length_, offset)) return detail::status_from_errno(errno);
  if (::fdatasync(fd_) != 0) return detail::status_from_errno(errno);
  return FileStatus::ok();
}

}  // namespace zq
