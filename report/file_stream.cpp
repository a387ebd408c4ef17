/*
 * Collects stream output in a fixed buffer and passes it to the platform file when the buffer
 * fills, on a flush, or at close. The first write error is kept, and later writes are skipped
 * until open clears it.
 */
#include "file_stream.h"

namespace zq::report {

FileStream::Buffer::Buffer() { setp(data_.data(), data_.data() + data_.size()); }

bool FileStream::Buffer::flush_out() {
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  if (n && error == 0) error = file.write_all(std::string_view(pbase(), n));
  setp(data_.data(), data_.data() + data_.size());
  return error == 0;
}

FileStream::Buffer::int_type FileStream::Buffer::overflow(int_type c) {
  if (!flush_out()) return traits_type::eof();
  // The buffer was just emptied, so the pending character becomes its first.
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int FileStream::Buffer::sync() { return flush_out() ? 0 : -1; }

FileStream::FileStream() : std::ostream(&buffer_) {}

platform::Errno FileStream::open(std::string_view path) {
  buffer_.error = 0;
  return buffer_.file.open(path, platform::Access::truncate, 0644);
}

platform::Errno FileStream::close() {
  buffer_.flush_out();
  const platform::Errno closed = buffer_.file.close();
  // A write error outranks the close's own.
  return buffer_.error ? buffer_.error : closed;
}

}  // namespace zq::report
