// An output stream onto a file of the platform layer (platform::File), so
// that the report's writers can use << while every file call stays in
// common/'s platform layer. Buffered; the first failed write is kept.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "zq/platform.h"

namespace zq::report {

class FileStream : public std::ostream {
 public:
  FileStream();
  // Creates or empties the file (owner and others may read it: 0644).
  platform::Errno open(std::string_view path);
  // Writes what is buffered and closes; the first error of any write, or
  // of the close.
  platform::Errno close();

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer();
    platform::File file;
    platform::Errno error = 0;
    bool flush_out();

   protected:
    int_type overflow(int_type c) override;
    int sync() override;

   private:
    std::array<char, 1 << 16> data_{};
  };
  Buffer buffer_;
};

}  // namespace zq::report
