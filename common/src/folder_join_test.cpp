/*
 * Checks in_folder against a table of Windows and Unix paths, with and without the closing
 * separator and with either part empty.
 */
#include "zq/folder_join.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

TEST(FolderJoin, AFolderWithOrWithoutItsSeparatorNamesTheSameFile) {
  struct Case {
    const char* folder;
    const char* name;
    const char* path;
  } cases[] = {
      {"C:\\ZQ\\TX\\", "0012.REQ", "C:\\ZQ\\TX\\0012.REQ"},
      {"C:\\ZQ\\TX", "0012.REQ", "C:\\ZQ\\TX\\0012.REQ"},
      {"/srv/zq/tx/", "0012.REQ", "/srv/zq/tx/0012.REQ"},
      {"/srv/zq/tx", "0012.REQ", "/srv/zq/tx/0012.REQ"},
      {"C:/ZQ/TX/", "0012.REQ", "C:/ZQ/TX/0012.REQ"},
      {"/home/c01/AT/", "SFTP.INI", "/home/c01/AT/SFTP.INI"},
      {"", "ZQ.LOG", "ZQ.LOG"},
      {"C:\\ZQ\\PRG\\SFTP.INI", "", "C:\\ZQ\\PRG\\SFTP.INI"},
  };
  // All rows share this one check, so the inputs are streamed to show which row failed.
  for (const Case& c : cases) EXPECT_EQ(in_folder(c.folder, c.name), c.path) << c.folder << " + " << c.name;
}

}  // namespace
}  // namespace zq
