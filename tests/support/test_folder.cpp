/*
 * Gives each test case its own folder and does the plain file work for the other helpers.
 * fresh_folder derives the path from the running test and empties it, so calling it twice with one
 * tag in a case wipes the first result. TestFolder adds the program's name as its tag and makes
 * the folder drive C for this process.
 */
#include "test_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace zq::test {

std::string fresh_folder(const std::string& tag) {
  // Outside a GoogleTest case (a stage program of the browser tests), the
  // case's name comes from ZQ_TEST_CASE.
  const char* named = std::getenv("ZQ_TEST_CASE");
  std::string name = named && *named ? named : "case";
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name = std::string(info->test_suite_name()) + "." + info->name();
  }
  // Names of parameterized tests contain slashes, which would otherwise make nested folders.
  for (char& c : name)
    if (c == '/' || c == ' ') c = '_';
  fs::path dir = fs::path(ZQ_TEST_TMP) / (name + tag);
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir.string();
}

std::string read_file(const std::string& host_path) {
  // A missing file reads as "", the same as an empty one; use exists() to tell them apart.
  std::ifstream in(host_path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& host_path, const std::string& bytes, unsigned mode) {
  fs::create_directories(fs::path(host_path).parent_path());
  // The mode given to open counts only for a new file and is cut by the umask, hence the fchmod
  // after it.
  int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + host_path);
  ::fchmod(fd, mode);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

bool exists(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0;
}

unsigned file_mode(const std::string& host_path) {
  struct stat st{};
  if (::stat(host_path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TestFolder::TestFolder() : root_(fresh_folder(std::string("-") + program_invocation_short_name)) {
  fs::create_directories(root_ + "/ZQ/PRG");
  ::setenv("ZQ_DRIVE_C", root_.c_str(), 1);
}

}  // namespace zq::test
