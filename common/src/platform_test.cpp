/*
 * Exercises the platform layer's calls and checks their effects with plain POSIX calls and the
 * helpers of test_folder.h and file_checks.h. Tests that create files on the drive first build a
 * TestFolder, after which a path such as "C:\ZQ\TX" stands for ZQ/TX under its root. Calls that
 * can fail are expected to return an errno cause, with 0 for success. The working folder, the
 * fault injector and the child processes belong to the whole process, so a test that touches them
 * puts them back or waits until none is left.
 */
#include "zq/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <ctime>
#include <regex>
#include <thread>

#include "file_checks.h"
#include "test_folder.h"

namespace zq {
namespace {

using zq::test::exists;
using zq::test::read_file;
using zq::test::TestFolder;
using zq::test::write_file;

TEST(Platform, FileSystemServicesUseTheDriveAndKeepTheCause) {
  TestFolder dir;
  EXPECT_EQ(platform::create_folder("C:\\ZQ\\TX\\"), 0);
  EXPECT_TRUE(exists(dir.path("ZQ/TX")));
  // The same folder without its trailing backslash: both spellings must lead to one host name, or
  // this would not be EEXIST.
  EXPECT_EQ(platform::create_folder("C:\\ZQ\\TX"), EEXIST);
  EXPECT_EQ(platform::create_folder("C:\\NO\\SUCH\\PARENT"), ENOENT);  // parent missing
  write_file(dir.path("ZQ/TX/0012.REQ"), "x");
  EXPECT_TRUE(platform::file_exists("C:\\ZQ\\TX\\0012.REQ"));
  // A path already in host form is accepted too and leads to the same file.
  EXPECT_TRUE(platform::file_exists(dir.path("ZQ/TX/0012.REQ")));
  EXPECT_FALSE(platform::file_exists("C:\\ZQ\\TX\\0013.REQ"));
  EXPECT_EQ(platform::rename_file("C:\\ZQ\\TX\\0012.REQ", "C:\\ZQ\\TX\\0012.AUT"), 0);
  EXPECT_TRUE(exists(dir.path("ZQ/TX/0012.AUT")));
  EXPECT_EQ(platform::delete_file("C:\\ZQ\\TX\\0012.AUT"), 0);
  EXPECT_EQ(platform::delete_file("C:\\ZQ\\TX\\0012.AUT"), ENOENT);
  // The working folder is shared by the whole process, so it is noted here and restored by the
  // chdir at the end; otherwise later tests would run inside this test's folder.
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  EXPECT_EQ(platform::change_folder("C:\\ZQ\\TX"), 0);
  char now[4096];
  ASSERT_NE(::getcwd(now, sizeof now), nullptr);
  // getcwd gives a path with links resolved, so this equality needs a TestFolder root that has no
  // link in it.
  EXPECT_EQ(std::string(now), dir.path("ZQ/TX"));
  EXPECT_NE(platform::change_folder("C:\\NOWHERE"), 0);
  ASSERT_EQ(::chdir(before), 0);
}

TEST(Platform, FileModesForSecrets) {
  TestFolder dir;
  // Mode 0644 lets group and others read, which is the state make_owner_only has to narrow to
  // 0600.
  write_file(dir.path("ZQ/PRG/ZQ.INI"), "x", 0644);
  EXPECT_TRUE(platform::readable_by_others("C:\\ZQ\\PRG\\ZQ.INI"));
  EXPECT_EQ(platform::make_owner_only("C:\\ZQ\\PRG\\ZQ.INI"), 0);
  EXPECT_FALSE(platform::readable_by_others("C:\\ZQ\\PRG\\ZQ.INI"));
  struct stat st{};
  ASSERT_EQ(::stat(dir.path("ZQ/PRG/ZQ.INI").c_str(), &st), 0);
  // The mask drops the file type bits: 0100600 & 0777 is 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A missing file counts as not readable by others, while make_owner_only reports it as an error.
  EXPECT_FALSE(platform::readable_by_others("C:\\NONE"));
  EXPECT_NE(platform::make_owner_only("C:\\NONE"), 0);
}

TEST(Platform, PrivateFileForAnotherProgramAndItsAddress) {
  const std::string path = platform::write_private_file("ZQ.html", "<p>x</p>");
  ASSERT_FALSE(path.empty());
  // Everything before the last slash: the folder that holds the file, whose own mode is checked
  // next.
  const std::string folder = path.substr(0, path.rfind('/'));
  struct stat st{};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(path), "<p>x</p>");
  EXPECT_EQ(platform::file_url(path), "file://" + path);
  // Removes the file and its folder, so that folder must hold nothing else.
  platform::remove_private_file(path);
  EXPECT_FALSE(exists(path));
  EXPECT_FALSE(exists(folder));
}

TEST(Platform, OpenFilesReadWriteAndKeepTheCause) {
  TestFolder dir;
  platform::File f;
  // Truncate creates a missing file but not a missing parent folder.
  EXPECT_EQ(f.open("C:\\ZQ\\NONE\\X.TXT", platform::Access::truncate), ENOENT);
  EXPECT_EQ(f.open("C:\\ZQ\\X.TXT", platform::Access::read), ENOENT);
  ASSERT_EQ(f.open("C:\\ZQ\\X.TXT", platform::Access::truncate), 0);
  EXPECT_EQ(f.write_all("abcdef"), 0);
  // "abcdef" fills offsets 0 to 5 and "XY" lands on 10 and 11, so offsets 6 to 9 read as zeros and
  // the size is 12.
  EXPECT_EQ(f.write_at(10, "XY"), 0);  // a hole of zeros between
  EXPECT_EQ(f.sync(), 0);
  platform::FileInfo info;
  ASSERT_EQ(f.info(&info), 0);
  EXPECT_EQ(info.kind, platform::FileKind::regular);
  EXPECT_EQ(info.size, 12u);
  EXPECT_EQ(f.close(), 0);
  // The length is given because a string built from the literal alone would stop at the first zero
  // byte, after "abcdef".
  EXPECT_EQ(read_file(dir.path("ZQ/X.TXT")), std::string("abcdef\0\0\0\0XY", 12));

  ASSERT_EQ(f.open("C:\\ZQ\\X.TXT", platform::Access::append), 0);
  EXPECT_EQ(f.write_all("+"), 0);
  ASSERT_EQ(f.close(), 0);
  ASSERT_EQ(f.open("C:\\ZQ\\X.TXT", platform::Access::read), 0);
  char two[2];
  std::size_t got = 0;
  // The file now has 13 bytes: "Y" at offset 11 and the appended "+" at 12.
  EXPECT_EQ(f.read_at(11, two, &got), 0);
  EXPECT_EQ(std::string(two, got), "Y+");
  EXPECT_EQ(f.read_at(13, two, &got), 0);
  EXPECT_EQ(got, 0u);  // past the end
  std::string text;
  // 13 bytes exceed the limit of 5, and that is an error rather than a shortened text.
  EXPECT_EQ(f.read_to_end(&text, 5), EFBIG);
  EXPECT_EQ(f.write_all("no"), EBADF);  // opened for reading
  EXPECT_EQ(f.close(), 0);
  // The first close gives up the handle, so a second one finds nothing open.
  EXPECT_EQ(f.close(), EBADF);

  ASSERT_EQ(platform::file_info("C:\\ZQ", &info), 0);
  EXPECT_EQ(info.kind, platform::FileKind::folder);
  std::vector<std::string> names;
  ASSERT_EQ(platform::list_folder("C:\\ZQ", &names), 0);
  // A folder is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PRG", "X.TXT"}));
  EXPECT_EQ(platform::list_folder("C:\\NONE", &names), ENOENT);
}

TEST(Platform, ReplaceFilePutsTheNewFileInPlaceOrSaysWhichStepFailed) {
  TestFolder dir;
  write_file(dir.path("ZQ/T.DTA"), "old");
  write_file(dir.path("ZQ/T.DTA.new"), "new");
  platform::ReplaceStep step{};
  EXPECT_EQ(platform::replace_file("C:\\ZQ\\T.DTA.new", "C:\\ZQ\\T.DTA", &step), 0);
  EXPECT_EQ(read_file(dir.path("ZQ/T.DTA")), "new");
  EXPECT_FALSE(exists(dir.path("ZQ/T.DTA.new")));
  // The new file was renamed away above, so the flush, which is the first step, already fails.
  EXPECT_EQ(platform::replace_file("C:\\ZQ\\T.DTA.new", "C:\\ZQ\\T.DTA", &step), ENOENT);
  EXPECT_EQ(step, platform::ReplaceStep::sync);
  EXPECT_EQ(platform::sync_folder("C:\\ZQ"), 0);
}

// Fails every operation of one kind on paths that end as given.
struct FailOn : platform::FaultInjector {
  platform::FileOp op;
  std::string suffix;
  platform::Errno error;
  // Being constructed installs the injector and being destroyed removes it, so the scope of the
  // object is the span of the faults. Two must not overlap: the second would replace the first,
  // and its end would leave none installed.
  FailOn(platform::FileOp o, std::string s, platform::Errno e) : op(o), suffix(std::move(s)), error(e) {
    platform::set_fault_injector(this);
  }
  ~FailOn() override { platform::set_fault_injector(nullptr); }
  platform::Errno fault(platform::FileOp o, std::string_view host, std::uint64_t) override {
    // Both the operation and the end of the host path must match; 0 lets the real operation go on.
    return o == op && host.ends_with(suffix) ? error : 0;
  }
};

TEST(Platform, InjectedFaultsComeBackAsTheirCause) {
  TestFolder dir;
  write_file(dir.path("ZQ/T.DTA.new"), "new");
  {
    FailOn full(platform::FileOp::sync, "T.DTA.new", ENOSPC);
    platform::ReplaceStep step{};
    EXPECT_EQ(platform::replace_file("C:\\ZQ\\T.DTA.new", "C:\\ZQ\\T.DTA", &step), ENOSPC);
    EXPECT_EQ(step, platform::ReplaceStep::sync);
    // The flush comes before the rename, so its failure leaves the target absent and the new file
    // in place for the next block.
    EXPECT_FALSE(exists(dir.path("ZQ/T.DTA")));
  }
  {
    // Only the folder's own path ends in "/ZQ", so the file's flush and the rename succeed and the
    // last step fails.
    FailOn folder(platform::FileOp::sync, "/ZQ", EIO);
    platform::ReplaceStep step{};
    EXPECT_EQ(platform::replace_file("C:\\ZQ\\T.DTA.new", "C:\\ZQ\\T.DTA", &step), EIO);
    EXPECT_EQ(step, platform::ReplaceStep::sync_folder);
    EXPECT_TRUE(exists(dir.path("ZQ/T.DTA")));  // the rename was done
  }
  FailOn disk(platform::FileOp::write, "X.TXT", ENOSPC);
  platform::File f;
  // Opening is a different operation from writing, so it succeeds under this injector.
  ASSERT_EQ(f.open("C:\\ZQ\\X.TXT", platform::Access::truncate), 0);
  EXPECT_EQ(f.write_all("x"), ENOSPC);
  EXPECT_EQ(platform::describe(ENOSPC), std::strerror(ENOSPC));
}

TEST(Platform, LocalDateAndTimestamp) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char expected[16];
  std::strftime(expected, sizeof expected, "%Y%m%d", &tm);
  EXPECT_EQ(platform::local_date(), expected);  // (fails only across midnight)
  // Only the shape is checked, since the seconds may change between two readings of the clock.
  EXPECT_TRUE(std::regex_match(platform::local_timestamp(),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

// Waits for the child's report file.
std::string wait_for(const std::string& path) {
  // The steady clock keeps the limit at 20 seconds even if the wall clock is set meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!exists(path) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return read_file(path);
}

TEST(Platform, StartDetachedGivesTheProgramItsOwnSessionAndNothingInherited) {
  TestFolder dir;
  const std::string out = dir.path("child.txt");
  ::setenv("ZQ_TEST_CHILD_OUT", out.c_str(), 1);  // the environment is inherited
  // A descriptor without close-on-exec must still not reach the program.
  const int leak = ::open("/dev/zero", O_RDONLY);
  // The descriptor must lie above 0 to 2: those are expected to be /dev/null in the child, which
  // would hide a leak.
  ASSERT_GE(leak, 3);
  ASSERT_EQ(platform::start_detached(ZQ_TEST_CHILD), 0);
  ::close(leak);
  const std::string report = wait_for(out);
  EXPECT_NE(report.find("sid own\n"), std::string::npos) << report;
  EXPECT_NE(report.find("fd 0 /dev/null\n"), std::string::npos) << report;
  EXPECT_NE(report.find("fd 1 /dev/null\n"), std::string::npos) << report;
  EXPECT_NE(report.find("fd 2 /dev/null\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("/dev/zero"), std::string::npos) << report;
  // One "sid" line and three "fd" lines; any further inherited descriptor would add a line.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 4) << report;
  // Once it has ended, the reaper collects it: no child is left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    platform::reap_ended_children();
    errno = 0;
    // ECHILD means that no child exists, running or ended; a child still running makes waitpid
    // return 0 and the loop goes on.
    if (::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "child not reaped";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(Platform, StartDetachedFailsForAProgramThatCannotRun) {
  TestFolder dir;
  // The content is a valid script, so only the missing execute bit can stop it.
  write_file(dir.path("ZQ/PRG/NOTEXEC.EXE"), "#!/bin/sh\nexit 0\n", 0644);
  EXPECT_NE(platform::start_detached("C:\\ZQ\\PRG\\MISSING.EXE"), 0);
  EXPECT_NE(platform::start_detached("C:\\ZQ\\PRG\\NOTEXEC.EXE"), 0);
  EXPECT_NE(platform::start_detached(dir.root()), 0);  // a folder
  // The failed children were reaped at once.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Platform, LibrariesLoadFindSymbolsAndRelease) {
  std::string error;
  platform::LibraryHandle lib = platform::load_library("libm.so.6", &error);
  ASSERT_NE(lib, nullptr) << error;
  // find_symbol returns an untyped address, so the type in this cast must match the real signature
  // of cos.
  auto* cosine = reinterpret_cast<double (*)(double)>(platform::find_symbol(lib, "cos", &error));
  ASSERT_NE(cosine, nullptr) << error;
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(platform::find_symbol(lib, "no_such_symbol_here", &error), nullptr);
  EXPECT_NE(error.find("no_such_symbol_here"), std::string::npos);
  platform::release_library(lib);
  // Emptied so that text found below can only come from the failed load.
  error.clear();
  EXPECT_EQ(platform::load_library("C:\\ZQ\\PRG\\NONE.DLL", &error), nullptr);
  EXPECT_FALSE(error.empty());
  // On glibc a null handle means a search through the whole program, so the layer has to refuse it
  // itself.
  EXPECT_EQ(platform::find_symbol(nullptr, "cos", &error), nullptr);
}

}  // namespace
}  // namespace zq
