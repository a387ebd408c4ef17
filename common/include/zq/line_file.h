// Line-sequential text files, the form of every text the system reads or
// writes: table texts, exchange files, the stamp file.
//
// Reading rules (LineReader):
// - a line ends with CR LF; a lone LF also ends a line (the CR before it is
//   not part of the line); a lone CR inside a line is an ordinary byte, but
//   a CR that is the last byte of the file ends the last line;
// - a last line without its line end is still a line; an empty file has no
//   lines; a file ending with a line end has no extra empty line after it;
// - a line shorter than the record reads as padded with spaces;
// - a line longer than the record gives its first record_length bytes;
//   `last_line_cut()` then tells whether the rest held anything but spaces,
//   so the caller can log the file and line number;
// - NUL and every other byte are data, copied as they are;
// - after a read fails ("30"), every further read returns "46", so a loop
//   that reads until a status other than "00" always ends.
//
// Writing (LineWriter): each record is written followed by CR LF; open
// replaces any file of that name. Data reaches the disk at close.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "zq/file_status.h"
#include "zq/platform.h"

namespace zq {

class LineReader {
 public:
  LineReader(std::string path, std::size_t record_length);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  FileStatus open();  // "35" when the file does not exist, "37" a folder or unreadable
  // "00" a line was read into `record` (record_length bytes); "10" end of
  // file; "30" read error; "46" read after an error or after end of file;
  // "47" not open.
  FileStatus read(std::span<char> record);
  FileStatus close();
  bool is_open() const { return file_.is_open(); }

  // Line number (1-based) of the line last read.
  std::uint64_t line_number() const { return line_number_; }
  // True when the line last read was longer than the record and its
  // remaining bytes were not all spaces.
  bool last_line_cut() const { return cut_; }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::size_t record_length_;
  platform::File file_;
  std::uint64_t line_number_ = 0;
  bool cut_ = false;
  bool failed_ = false;
  bool at_end_ = false;
  // The reader's own buffer: lines are found with memchr in large reads.
  std::unique_ptr<char[]> buf_;
  std::size_t buf_pos_ = 0;
  std::size_t buf_len_ = 0;
};

class LineWriter {
 public:
  explicit LineWriter(std::string path);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Creates or truncates the file. `mode` is its permission bits when it is
  // created: owner-only unless asked otherwise (the exchange files hold
  // personal data). A symbolic link standing under the name is refused
  // ("37", logged), never written through.
  FileStatus open(unsigned mode = 0600);
  // Writes `line` as it is, then CR LF.
  FileStatus write(std::string_view line);
  // Flushes and closes; "30" when the data could not be written.
  FileStatus close();
  bool is_open() const { return file_.is_open(); }

  const std::string& path() const { return path_; }

 private:
  // Writes out the buffer; false once a write failed.
  bool flush();

  std::string path_;
  platform::File file_;
  std::string buffer_;  // lines not yet written out
  bool failed_ = false;
};

}  // namespace zq
