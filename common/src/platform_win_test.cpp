// The Windows side of the platform layer, run under wine: real paths,
// owner-only ACLs, replacing moves, modules loaded by path and freed,
// detached programs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zq/drive_path.h"
#include "zq/platform.h"

namespace zq {
namespace {

// Asks Win32 directly, so the layer under test is not its own witness. Folders count as existing
// too, since just the attributes are looked at.
bool exists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file that cannot be opened reads as empty text, not as an error; the wait for the detached
// child's report counts on that. Binary mode keeps CR LF pairs as they are.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The unnamed stream is destroyed at the end of the statement, so the text is in the file before
// the caller's next step. A file already there is truncated but keeps its ACL.
void write_all(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder of its own under the temporary folder, removed with what
// it holds at the end (one level of files is all these tests make).
class WinFolder {
 public:
  // Must be made inside a running TEST: outside one, current_test_info() is null.
  WinFolder() {
    char tmp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, tmp);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The temporary path already ends in a backslash, so none is added. The test's name keeps the
    // tests apart, the process id keeps runs at the same time apart.
    root_ = std::string(tmp) + "zq-" + info->name() + "-" + std::to_string(::GetCurrentProcessId());
    // A run that was cut short may have left a folder under the same name, since process ids come
    // round again.
    clear();
    ::CreateDirectoryA(root_.c_str(), nullptr);
  }
  ~WinFolder() { clear(); }
  std::string path(const std::string& name) const { return root_ + "\\" + name; }
  const std::string& root() const { return root_; }

 private:
  // RemoveDirectoryA refuses a folder that still holds something, both for the subfolders and for
  // root_ at the end. A test that fills a subfolder has to empty it again, or the whole folder
  // stays behind.
  void clear() {
    WIN32_FIND_DATAA d;
    HANDLE h = ::FindFirstFileA((root_ + "\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::string n = d.cFileName;
        // The listing includes these two, and path("..") would name the temporary folder itself.
        if (n == "." || n == "..") continue;
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          ::RemoveDirectoryA(path(n).c_str());
        else
          ::DeleteFileA(path(n).c_str());
      } while (::FindNextFileA(h, &d));
      ::FindClose(h);
    }
    ::RemoveDirectoryA(root_.c_str());
  }
  std::string root_;
};

TEST(PlatformWindows, PathsAreTheSystemsOwn) {
  EXPECT_EQ(host_path("C:\\ZQ\\PRG\\ZQXFR.DLL"), "C:\\ZQ\\PRG\\ZQXFR.DLL");
  EXPECT_EQ(host_path("C:/ZQ/TX/0012.REQ"), "C:\\ZQ\\TX\\0012.REQ");
  // A bare name stays relative: no drive or folder is put before it.
  EXPECT_EQ(host_path("0012.REQ"), "0012.REQ");
  EXPECT_EQ(drive_root('C'), "C:");
}

TEST(PlatformWindows, FileSystemServicesReturnZeroForSuccess) {
  WinFolder dir;
  // The trailing backslash is part of the test: the folder is made as TX all the same.
  EXPECT_EQ(platform::create_folder(dir.path("TX\\")), 0);
  EXPECT_TRUE(exists(dir.path("TX")));
  EXPECT_NE(platform::create_folder(dir.path("TX")), 0);            // exists already
  EXPECT_NE(platform::create_folder(dir.path("NO\\SUCH\\PARENT")), 0);  // parent missing
  write_all(dir.path("TX\\0012.REQ"), "new");
  write_all(dir.path("TX\\0012.AUT"), "old");
  EXPECT_TRUE(platform::file_exists(dir.path("TX\\0012.REQ")));
  EXPECT_TRUE(platform::file_exists(dir.path("TX/0012.REQ")));
  EXPECT_FALSE(platform::file_exists(dir.path("TX\\0013.REQ")));
  // A rename replaces the file in its way.
  EXPECT_EQ(platform::rename_file(dir.path("TX\\0012.REQ"), dir.path("TX\\0012.AUT")), 0);
  EXPECT_EQ(read_all(dir.path("TX\\0012.AUT")), "new");
  EXPECT_FALSE(exists(dir.path("TX\\0012.REQ")));
  // The source went with the first rename, so this one fails. The delete after it returns 0, which
  // shows that the failed rename left the target in place.
  EXPECT_NE(platform::rename_file(dir.path("TX\\0012.REQ"), dir.path("TX\\0012.AUT")), 0);
  EXPECT_EQ(platform::delete_file(dir.path("TX\\0012.AUT")), 0);
  EXPECT_NE(platform::delete_file(dir.path("TX\\0012.AUT")), 0);

  // The current folder belongs to the whole process, and Windows does not remove a folder while it
  // is a process's current one. It is kept here and set back before dir is cleared.
  char before[MAX_PATH];
  ::GetCurrentDirectoryA(MAX_PATH, before);
  EXPECT_EQ(platform::change_folder(dir.path("TX")), 0);
  char now[MAX_PATH];
  ::GetCurrentDirectoryA(MAX_PATH, now);
  EXPECT_EQ(std::string(now), dir.path("TX"));
  EXPECT_NE(platform::change_folder(dir.path("NOWHERE")), 0);
  ::SetCurrentDirectoryA(before);
}

TEST(PlatformWindows, OwnerOnlyIsAnAclOfTheCurrentUserAlone) {
  WinFolder dir;
  const std::string ini = dir.path("ZQ.INI");
  write_all(ini, "[server]\n");
  // A new file takes the folder's ACL, which lets others read it.
  EXPECT_TRUE(platform::readable_by_others(ini));
  EXPECT_EQ(platform::make_owner_only(ini), 0);
  EXPECT_FALSE(platform::readable_by_others(ini));
  EXPECT_EQ(read_all(ini), "[server]\n");  // still the owner's to read
  // Truncating and writing the existing file also shows that the owner's entry grants more than
  // reading.
  write_all(ini, "[paths]\n");              // and to write
  EXPECT_EQ(read_all(ini), "[paths]\n");
  // A missing file answers false as well, so a false result proves protection just where the file
  // is known to exist.
  EXPECT_FALSE(platform::readable_by_others(dir.path("NONE.INI")));
  EXPECT_NE(platform::make_owner_only(dir.path("NONE.INI")), 0);
}

TEST(PlatformWindows, PrivateFileForAnotherProgramAndItsAddress) {
  const std::string path = platform::write_private_file("ZQ.html", "<p>x</p>");
  ASSERT_FALSE(path.empty());
  // write_private_file makes a folder with a random name for this one file. Both are checked for
  // access here, and both must be gone after remove_private_file.
  const std::string folder = path.substr(0, path.rfind('\\'));
  EXPECT_FALSE(platform::readable_by_others(path));
  EXPECT_FALSE(platform::readable_by_others(folder));
  EXPECT_EQ(read_all(path), "<p>x</p>");
  // Three slashes before the drive, forward slashes, the ANSI path's
  // letters in UTF-8, written as %XX.
  std::string url_path = path;
  std::replace(url_path.begin(), url_path.end(), '\\', '/');
  // This equality holds while the temporary path has no character that needs escaping, such as a
  // space.
  EXPECT_EQ(platform::file_url(path), "file:///" + url_path);
  // In the Western ANSI code page 1252 the byte E3 is a with a tilde, which is C3 A3 in UTF-8; the
  // space becomes %20. Under another ANSI code page the same byte could give other escapes.
  EXPECT_EQ(platform::file_url("C:\\Users\\Jo\xe3o Silva\\ZQ.html"),
            "file:///C:/Users/Jo%C3%A3o%20Silva/ZQ.html");
  platform::remove_private_file(path);
  EXPECT_EQ(::GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(::GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(PlatformWindows, OpenFilesReadWriteAppendAndReplace) {
  WinFolder dir;
  const std::string secret = dir.path("SFTP.TXT");
  {
    platform::File f;
    ASSERT_EQ(f.open(secret, platform::Access::truncate, 0600), 0);
    EXPECT_EQ(f.write_all("open sftp://\r\nexit\r\n"), 0);
    EXPECT_EQ(f.sync(), 0);
    EXPECT_EQ(f.close(), 0);
  }
  // Created owner-only from its first moment.
  EXPECT_FALSE(platform::readable_by_others(secret));
  platform::FileInfo info;
  ASSERT_EQ(platform::file_info(secret, &info), 0);
  EXPECT_EQ(info.kind, platform::FileKind::regular);
  // 12 + 2 + 4 + 2 bytes: each CR LF pair is stored as given, with no line-end translation.
  EXPECT_EQ(info.size, 20u);
  EXPECT_EQ(info.permissions, 0600u);

  const std::string rel = dir.path("ZQAUT.DTA");
  {
    platform::File f;
    ASSERT_EQ(f.open(rel, platform::Access::truncate, 0644), 0);
    // Written past the end of an empty file first, so the file is 20 bytes long with a gap at 0 to
    // 9, which the next write fills.
    EXPECT_EQ(f.write_at(10, "0123456789"), 0);
    EXPECT_EQ(f.write_at(0, "ABCDEFGHIJ"), 0);
    char buf[32];
    std::size_t got = 0;
    ASSERT_EQ(f.close(), 0);
    ASSERT_EQ(f.open(rel, platform::Access::read_write), 0);
    // Bytes 5 to 14 cross the border of the two writes: FGHIJ from the one at 0, 01234 from the
    // one at 10.
    EXPECT_EQ(f.read_at(5, std::span<char>(buf, 10), &got), 0);
    EXPECT_EQ(std::string(buf, got), "FGHIJ01234");
    // Ten bytes are asked for at 15, but the file ends at 20, so got is 5 and the result is still
    // 0. RelativeFile::read depends on this to tell a missing record from a failed read.
    EXPECT_EQ(f.read_at(15, std::span<char>(buf, 10), &got), 0);  // short at the end
    EXPECT_EQ(std::string(buf, got), "56789");
  }
  EXPECT_TRUE(platform::readable_by_others(rel));  // no secret: the folder's ACL

  const std::string log = dir.path("ZQXCL.LOG");
  // The first open has to create the log; the second has to go on at its end, not truncate it.
  for (const char* line : {"one\n", "two\n"}) {
    platform::File f;
    ASSERT_EQ(f.open(log, platform::Access::append), 0);
    EXPECT_EQ(f.write_all(line), 0);
  }
  {
    platform::File f;
    ASSERT_EQ(f.open(log, platform::Access::read), 0);
    std::string text;
    EXPECT_EQ(f.read_to_end(&text, 1024), 0);
    EXPECT_EQ(text, "one\ntwo\n");
  }
  platform::File missing;
  EXPECT_EQ(missing.open(dir.path("NONE.DTA"), platform::Access::read), ENOENT);

  // The new file takes the old one's place whole.
  write_all(dir.path("BEN.NEW"), "new table");
  write_all(dir.path("BEN.DTA"), "old table");
  platform::ReplaceStep step{};
  EXPECT_EQ(platform::replace_file(dir.path("BEN.NEW"), dir.path("BEN.DTA"), &step), 0);
  EXPECT_EQ(read_all(dir.path("BEN.DTA")), "new table");
  EXPECT_FALSE(exists(dir.path("BEN.NEW")));
  // BEN.NEW was moved away by the first call. The step tells the caller how far the replacement
  // came, here no further than the sync.
  EXPECT_NE(platform::replace_file(dir.path("BEN.NEW"), dir.path("BEN.DTA"), &step), 0);
  EXPECT_EQ(step, platform::ReplaceStep::sync);

  std::vector<std::string> names;
  ASSERT_EQ(platform::list_folder(dir.root(), &names), 0);
  // The order of a folder listing is not part of what is tested, so the names are sorted before
  // they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"BEN.DTA", "SFTP.TXT", "ZQAUT.DTA", "ZQXCL.LOG"}));
  EXPECT_EQ(platform::list_folder(dir.path("NONE"), &names), ENOENT);
}

TEST(PlatformWindows, AModuleLoadedByPathStartsAfreshAfterItsRelease) {
  WinFolder dir;
  // Loaded from a folder that is not the program's, by its full path.
  const std::string module = dir.path("ZQTSTMOD.DLL");
  ASSERT_TRUE(::CopyFileA(host_path(ZQ_TEST_MODULE).c_str(), module.c_str(), FALSE));
  using Count = int (*)();
  // If the module stayed loaded after the first round, its static counter would go on and the
  // second round would see 3, not 1.
  for (int load = 0; load < 2; ++load) {
    std::string error;
    platform::LibraryHandle lib = platform::load_library(module, &error);
    ASSERT_NE(lib, nullptr) << error;
    auto count = reinterpret_cast<Count>(platform::find_symbol(lib, "zq_test_count", &error));
    ASSERT_NE(count, nullptr) << error;
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count(), 2);
    // A failed lookup leaves the module usable and names the symbol in the error text.
    EXPECT_EQ(platform::find_symbol(lib, "no_such_symbol", &error), nullptr);
    EXPECT_NE(error.find("no_such_symbol"), std::string::npos);
    platform::release_library(lib);
    // Released: the module is no longer in the process.
    EXPECT_EQ(::GetModuleHandleA(module.c_str()), nullptr);
  }
  std::string error;
  EXPECT_EQ(platform::load_library(dir.path("NONE.DLL"), &error), nullptr);
  EXPECT_NE(error.find("NONE.DLL"), std::string::npos);
}

TEST(PlatformWindows, StartDetachedRunsTheProgramWithoutConsoleOrHandles) {
  WinFolder dir;
  const std::string out = dir.path("child.txt");
  ::SetEnvironmentVariableA("ZQ_TEST_CHILD_OUT", out.c_str());  // inherited
  // The C runtime keeps its own copy of the environment, so both are set. This has to come before
  // the start: create_detached passes no environment block, and the child gets the process's own
  // as it is then.
  _putenv_s("ZQ_TEST_CHILD_OUT", out.c_str());
  ASSERT_EQ(platform::start_detached(ZQ_TEST_CHILD), 0);
  // start_detached closes the process handle and enters nothing in the table of awaited children,
  // so this call must leave the running child alone.
  platform::reap_ended_children();
  // Read until its text is there: under wine a file just renamed into
  // place has been seen to read empty for a moment.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string report;
  // The last text read is kept in report for the check below. One deadline covers this wait and
  // the one for the .end file, 20 seconds for both together.
  while ((report = read_all(out)).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(report, "console none\nstdout none\n");
  // It goes on by itself after the start has returned.
  write_all(out + ".go", "");
  // The child polls for the .go file every 10 ms and writes .end after it, so .end shows that it
  // was still running when the start had long returned.
  while (!exists(out + ".end") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(exists(out + ".end"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let it end
}

TEST(PlatformWindows, StartDetachedFailsForAProgramThatCannotRun) {
  WinFolder dir;
  write_all(dir.path("NOTEXEC.EXE"), "not a program");
  EXPECT_NE(platform::start_detached(dir.path("MISSING.EXE")), 0);
  // CreateProcessA itself refuses a file that is no executable image, so the error is known at the
  // start and not from an exit code.
  EXPECT_NE(platform::start_detached(dir.path("NOTEXEC.EXE")), 0);
  EXPECT_NE(platform::start_detached(dir.root()), 0);
}

TEST(PlatformWindows, LocalDateAndTimestamp) {
  SYSTEMTIME t{};
  ::GetLocalTime(&t);
  char expected[16];
  std::snprintf(expected, sizeof expected, "%04u%02u%02u", t.wYear, t.wMonth, t.wDay);
  EXPECT_EQ(platform::local_date(), expected);  // (fails only across midnight)
  const std::string ts = platform::local_timestamp();
  ASSERT_EQ(ts.size(), 19u);
  // Year, month and day are taken from positions 0, 5 and 8; the separators at 4 and 7 are passed
  // over and not checked.
  EXPECT_EQ(ts.substr(0, 4) + ts.substr(5, 2) + ts.substr(8, 2), expected);
  EXPECT_EQ(platform::process_id(), static_cast<long>(::GetCurrentProcessId()));
}

}  // namespace
}  // namespace zq
