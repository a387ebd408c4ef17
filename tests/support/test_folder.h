// The test folder of every test program: a fresh folder for each case,
// named after the running test (under the build's test-tmp folder), and the
// few file chores of a test. Unit tests take it as drive "C:" (TestFolder);
// end-to-end cases build their drive on it (test_drive.h).
#pragma once

#include <string>

namespace zq::test {

// A fresh empty folder for the running case: "<Suite.Test><tag>" under the
// build's test-tmp folder, emptied if it was there. Outside a GoogleTest
// case (a stage program of the browser tests) ZQ_TEST_CASE names the case.
std::string fresh_folder(const std::string& tag = "");

std::string read_file(const std::string& host_path);
// Creates the folders on the way; the file gets `mode` whether or not it
// existed.
void write_file(const std::string& host_path, const std::string& bytes, unsigned mode = 0644);
bool exists(const std::string& host_path);
// The permission bits of the file (0 when it is missing).
unsigned file_mode(const std::string& host_path);

// A fresh folder for one unit-test case that is also its drive "C:"
// (ZQ_DRIVE_C points at it, so the case's log lands in it too), with
// "ZQ\PRG" made. Named "<Suite.Test>-<program>", so that cases of the same
// name in two test programs never share a folder.
class TestFolder {
 public:
  TestFolder();
  // Host path of a name in the folder.
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace zq::test
