// A fresh host folder for one unit-test case, named after the test, and
// small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zq::transfer::test {

// Works only while a test is running, since the name comes from the current test. The result ends
// in "/", so callers can append a file name directly.
inline std::string case_folder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterized tests have "/" in their names, which would nest folders: "A/B.C/0" becomes
  // "A_B.C_0".
  for (char& c : name)
    if (c == '/') c = '_';
  const std::filesystem::path dir = std::filesystem::path(ZQXFR_TEST_TMP) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

inline void put_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Replaces earlier content; the temporary stream closes at the end of the statement, so the file
  // can be read straight away.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file gives "" just as an empty one does; file_there tells them apart.
inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool file_there(const std::string& path) { return std::filesystem::exists(path); }

inline unsigned file_mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Drops the file type bits: 0100644 gives 0644.
  return st.st_mode & 07777;
}

}  // namespace zq::transfer::test
