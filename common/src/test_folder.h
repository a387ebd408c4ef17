// Unit-test helpers of common/: a fresh folder for each case, which is also
// the case's drive "C:" (so the log of a case lands in its own folder), and
// small file helpers.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zq/file_status.h"
#include "zq/keyed_file.h"

namespace zq::testing {

class TestFolder {
 public:
  TestFolder() {
    std::string name = "case";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
      name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/' || c == ' ') c = '_';
    root_ = std::string(ZQ_COMMON_TEST_TMP) + "/" + name;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    std::filesystem::create_directories(root_ + "/ZQ/PRG");
    ::setenv("ZQ_DRIVE_C", root_.c_str(), 1);
  }
  // Host path of a name in the folder.
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// The status as a string, for readable test failures.
inline std::string code(FileStatus s) { return std::string(s.code()); }

// Every record of a keyed file in prime-key order (none when it does not
// open for input).
inline std::vector<std::string> all_records(const std::string& path, const KeyedLayout& layout) {
  std::vector<std::string> out;
  KeyedFile f(path, layout);
  if (!f.open(OpenMode::input).is_ok()) return out;
  std::string r(layout.record_length, ' ');
  while (f.read_next(std::span<char>(r)).is_ok()) out.push_back(r);
  return out;
}

inline std::string read_bytes(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_bytes(const std::string& host_path, const std::string& bytes,
                        unsigned mode = 0644) {
  {
    std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  ::chmod(host_path.c_str(), mode);
}

inline bool exists(const std::string& host_path) {
  struct stat st{};
  return ::stat(host_path.c_str(), &st) == 0;
}

}  // namespace zq::testing
