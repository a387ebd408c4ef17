// Relative files: fixed-length records addressed by record number (1..).
// On disk the records follow each other with no separator, record n at
// offset (n-1) * record_length. Used for the terminal's settings file
// (94-character records) and the transfer library's state file (24).
//
// Statuses: "00" ok; "23" no record of that number (read, rewrite);
// "22" the record exists already (write); "35" missing file on open for
// input or input-output; "30" I/O error; "37" not permitted; "41", "42",
// "47", "48", "49" as for keyed files. Writes in input-output mode are
// flushed to disk before they return.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "zq/file_status.h"
#include "zq/open_mode.h"
#include "zq/platform.h"

namespace zq {

class RelativeFile {
 public:
  RelativeFile(std::string path, std::size_t record_length);
  ~RelativeFile();
  RelativeFile(const RelativeFile&) = delete;
  RelativeFile& operator=(const RelativeFile&) = delete;

  // output: creates the file anew and empty (replacing any file).
  FileStatus open(OpenMode mode);
  FileStatus close();
  bool is_open() const;

  FileStatus read(std::uint32_t record_number, std::span<char> record);
  FileStatus write(std::uint32_t record_number, std::span<const char> record);
  FileStatus rewrite(std::uint32_t record_number, std::span<const char> record);

  const std::string& path() const { return path_; }

 private:
  std::uint64_t offset_of(std::uint32_t record_number) const;
  // The number of whole records in the file.
  FileStatus record_count(std::uint64_t* count) const;

  std::string path_;
  std::size_t record_length_;
  platform::File file_;
  OpenMode mode_ = OpenMode::input;
};

}  // namespace zq
