// The two-character file status that every file operation of the system
// reports.
//
// "00" is success and "02" success with a duplicate alternate key; a first
// character "1" means end of file, "2" no such record or a duplicate prime
// key; a first character above "2" is a serious failure, which callers hand
// to the common file-error report (error_report.h) unless they keep the
// status themselves.
#pragma once

#include <string_view>

namespace zq {

class [[nodiscard]] FileStatus {
 public:
  constexpr FileStatus() : c_{'0', '0'} {}
  constexpr FileStatus(char first, char second) : c_{first, second} {}

  static constexpr FileStatus ok() { return {'0', '0'}; }
  static constexpr FileStatus ok_duplicate() { return {'0', '2'}; }   // "02"
  static constexpr FileStatus end_of_file() { return {'1', '0'}; }    // "10"
  static constexpr FileStatus duplicate_key() { return {'2', '2'}; }  // "22"
  static constexpr FileStatus not_found() { return {'2', '3'}; }      // "23"
  static constexpr FileStatus io_error() { return {'3', '0'}; }       // "30"
  static constexpr FileStatus no_file() { return {'3', '5'}; }        // "35"
  static constexpr FileStatus not_permitted() { return {'3', '7'}; }  // "37"
  static constexpr FileStatus wrong_layout() { return {'3', '9'}; }   // "39"
  static constexpr FileStatus already_open() { return {'4', '1'}; }   // "41"
  static constexpr FileStatus not_open() { return {'4', '2'}; }       // "42"
  static constexpr FileStatus no_position() { return {'4', '6'}; }    // "46"
  static constexpr FileStatus not_open_input() { return {'4', '7'}; } // "47"
  static constexpr FileStatus not_open_output() { return {'4', '8'}; }// "48"
  static constexpr FileStatus not_open_io() { return {'4', '9'}; }    // "49"

  constexpr char first() const { return c_[0]; }
  constexpr char second() const { return c_[1]; }
  constexpr std::string_view code() const { return std::string_view(c_, 2); }

  // First character "0".
  constexpr bool is_ok() const { return c_[0] == '0'; }
  // First character "1".
  constexpr bool is_end() const { return c_[0] == '1'; }
  // First character "2".
  constexpr bool is_key_failure() const { return c_[0] == '2'; }
  // First character above "2": goes to the file-error report.
  constexpr bool is_serious() const { return c_[0] > '2'; }

  constexpr bool operator==(const FileStatus&) const = default;

  // What the status means, in English, for logs and the error report.
  std::string_view meaning() const;

 private:
  char c_[2];
};

}  // namespace zq
