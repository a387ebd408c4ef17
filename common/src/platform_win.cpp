// The Windows implementation of the platform layer. The system's paths are
// the real ones ("C:\ZQ\PRG\ZQXFR.DLL"); host_path() only turns slashes
// into backslashes. Windows error codes are mapped onto the errno causes
// the callers read (win_errno). Owner-only files carry a protected ACL that
// grants the current user alone, in place of mode 0600 (owner_acl.cpp).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "owner_acl.h"
#include "platform_win_errors.h"
#include "zq/drive_path.h"
#include "zq/platform.h"

namespace zq::platform {

// The one translation of Windows error codes into the layer's causes.
Errno win_errno(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    // Codes for a missing file, folder, drive or module share one cause, so a caller tests for
    // ENOENT alone.
    case ERROR_MOD_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MARKED_INVALID: return ENOEXEC;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME: return EINVAL;
    // An unlisted code becomes EIO, so only ERROR_SUCCESS gives 0 and an unknown failure is still
    // a failure.
    default: return EIO;
  }
}

// Windows keeps one last error per thread and later calls may overwrite it, so call this directly
// after the call that failed.
Errno last_win_error() { return win_errno(::GetLastError()); }

namespace {

Errno last_error() { return last_win_error(); }

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string windows_message(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in the variable
  // passed as the buffer, hence the cast and the LocalFree below. IGNORE_INSERTS leaves marks such
  // as %1 alone, since no arguments are passed.
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = "error " + std::to_string(code);
  if (n && text) {
    std::string msg(text, n);
    // System messages end in a line break, which is cut so that the text fits in the parentheses:
    // "error 5 (Access is denied.)". If the system has no text for the code, only "error" and the
    // number remain.
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' '))
      msg.pop_back();
    out += " (" + msg + ")";
  }
  if (text) ::LocalFree(text);
  return out;
}

std::string parent_folder(const std::string& host) {
  const auto slash = host.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  // "C:\T.DTA" gives "C:\" with its backslash, because "C:" alone means the current folder of that
  // drive. "C:\ZQ\T.DTA" gives "C:\ZQ" through the line below.
  if (slash == 2 && host[1] == ':') return host.substr(0, 3);  // "C:\"
  return host.substr(0, slash);
}

FileInfo info_from(DWORD attributes, std::uint64_t size, const std::string& host) {
  const OthersRights others = others_rights(host);
  FileInfo info;
  info.owned_by_user = owned_by_current_user(host);
  info.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::folder : FileKind::regular;
  info.size = size;
  // The ACL read as the POSIX bits callers compare against.
  info.permissions = 0600u | (others.read ? 044u : 0u) | (others.write ? 022u : 0u);
  return info;
}

// Flushes a file by name (opened for writing, so its buffers are ours).
Errno flush_named(const std::string& host) {
  // Asked before the system is touched, here and in the other operations that can be made to fail;
  // 0 means go on with the real call.
  if (Errno err = injected_fault(FileOp::sync, host)) return err;
  // FlushFileBuffers needs a handle with write access. OPEN_EXISTING makes a missing file an error
  // instead of creating an empty one, which replace_file would then move over the target.
  HANDLE h = ::CreateFileA(host.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  // The error is read before CloseHandle has a chance to change it.
  const Errno rc = ::FlushFileBuffers(h) ? 0 : last_error();
  ::CloseHandle(h);
  return rc;
}

}  // namespace

std::string describe(Errno err) { return std::strerror(err); }

// ---- Files and folders by name --------------------------------------------------

bool file_exists(std::string_view path) {
  // True for folders as well as files; every failure to read the attributes counts as "not there".
  return ::GetFileAttributesA(host_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Errno delete_file(std::string_view path) {
  const std::string host = host_path(path);
  if (Errno err = injected_fault(FileOp::remove, host)) return err;
  return ::DeleteFileA(host.c_str()) ? 0 : last_error();
}

Errno change_folder(std::string_view path) {
  // The current folder belongs to the whole process, so this changes what relative paths mean for
  // every thread.
  return ::SetCurrentDirectoryA(host_path(path).c_str()) ? 0 : last_error();
}

Errno create_folder(std::string_view path) {
  std::string p = host_path(path);
  while (p.size() > 3 && p.back() == '\\') p.pop_back();  // keep "C:\"
  // Owner-only, and so is what is created in it: the work folders hold
  // personal data.
  OwnerOnlySecurity security(true);
  // Without the owner-only descriptor nothing is created, since a null pointer would give the
  // folder the default rights.
  if (!security.attributes()) return EACCES;
  return ::CreateDirectoryA(p.c_str(), security.attributes()) ? 0 : last_error();
}

Errno rename_file(std::string_view from, std::string_view to) {
  const std::string host_from = host_path(from);
  // The injector is asked with the old name, not the new one.
  if (Errno err = injected_fault(FileOp::rename, host_from)) return err;
  // Replacing on NTFS is atomic; write-through returns once the move is on
  // the disk.
  return ::MoveFileExA(host_from.c_str(), host_path(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : last_error();
}

// The order matters: the new content is flushed first, then the name is switched, so the target
// name does not come to stand for content that has not reached the disk. Both paths should lie on
// one volume, as MoveFileExA is not told that it may copy.
Errno replace_file(std::string_view new_file, std::string_view target, ReplaceStep* failed_step) {
  const std::string from = host_path(new_file);
  const std::string to = host_path(target);
  // Notes the step and passes the cause on. The step is written only on failure, so after a
  // success the caller's variable keeps its old value; a null pointer is allowed.
  auto fail = [&](ReplaceStep step, Errno err) {
    if (failed_step) *failed_step = step;
    return err;
  };
  if (Errno err = flush_named(from)) return fail(ReplaceStep::sync, err);
  if (Errno err = injected_fault(FileOp::rename, from)) return fail(ReplaceStep::rename, err);
  if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(ReplaceStep::rename, last_error());
  // If this step fails, the rename has already been done and the target holds the new content.
  if (Errno err = sync_folder(parent_folder(to))) return fail(ReplaceStep::sync_folder, err);
  return 0;
}

Errno sync_folder(std::string_view path) {
  // A folder's entries last through MOVEFILE_WRITE_THROUGH and the file
  // system's own journal: Windows gives no flush of a folder to a user
  // program. What is checked is that the folder is there.
  const std::string host = host_path(path);
  if (Errno err = injected_fault(FileOp::sync, host)) return err;
  const DWORD a = ::GetFileAttributesA(host.c_str());
  // A missing folder gives its own cause, while a file under that name gives ENOTDIR.
  if (a == INVALID_FILE_ATTRIBUTES) return last_error();
  return (a & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
}

Errno list_folder(std::string_view path, std::vector<std::string>* names) {
  std::string pattern = host_path(path);
  while (pattern.size() > 3 && pattern.back() == '\\') pattern.pop_back();
  // "C:\ZQ" becomes "C:\ZQ\*"; without the wildcard the search would return the folder's own entry
  // instead of its contents.
  pattern += "\\*";
  WIN32_FIND_DATAA d;
  HANDLE h = ::FindFirstFileA(pattern.c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  // Cleared only once the search has opened, so a folder that can't be opened leaves the caller's
  // list as it was.
  names->clear();
  // FindFirstFileA has already delivered the first entry, so it is handled before the next one is
  // asked for.
  do {
    const std::string_view name = d.cFileName;
    if (name != "." && name != "..") names->emplace_back(name);
  } while (::FindNextFileA(h, &d));
  // Read before FindClose can change it. The loop ends on any failure, and only
  // ERROR_NO_MORE_FILES among them is the normal end.
  const DWORD end = ::GetLastError();
  ::FindClose(h);
  return end == ERROR_NO_MORE_FILES ? 0 : win_errno(end);
}

Errno file_info(std::string_view path, FileInfo* info) {
  const std::string host = host_path(path);
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!::GetFileAttributesExA(host.c_str(), GetFileExInfoStandard, &d)) return last_error();
  // The size comes in two 32-bit halves; the high one is widened before the shift. High 1 and low
  // 5 give 4294967301.
  const std::uint64_t size = (std::uint64_t{d.nFileSizeHigh} << 32) | d.nFileSizeLow;
  *info = info_from(d.dwFileAttributes, size, host);
  return 0;
}

bool is_link(std::string_view path) {
  const DWORD a = ::GetFileAttributesA(host_path(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // for a link. Junctions carry the reparse attribute as well as symbolic links.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

Errno free_space(std::string_view folder, std::uint64_t* bytes) {
  ULARGE_INTEGER for_caller{};
  // This figure is what the calling user may still use, which a disk quota can make smaller than
  // the volume's free space.
  if (!::GetDiskFreeSpaceExA(host_path(folder).c_str(), &for_caller, nullptr, nullptr))
    return last_error();
  *bytes = for_caller.QuadPart;
  return 0;
}

bool readable_by_others(std::string_view path) {
  const std::string host = host_path(path);
  // A missing file is reported as not readable by others, so false alone does not prove that the
  // file exists.
  if (::GetFileAttributesA(host.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  return others_may_read(host);
}

Errno make_owner_only(std::string_view path) {
  const std::string host = host_path(path);
  // Checked first so that a missing file comes back with its own cause and the ACL is not
  // attempted.
  if (::GetFileAttributesA(host.c_str()) == INVALID_FILE_ATTRIBUTES) return last_error();
  const DWORD rc = set_owner_only(host);
  return win_errno(rc);
}

// ---- File -------------------------------------------------------------------------

File::~File() {
  // A negative handle_ means nothing is open. The result of this close is lost, so a caller that
  // needs it must call close() first.
  if (handle_ >= 0) ::CloseHandle(as_handle(handle_));
}

// The source is left with -1, so exactly one object closes the handle.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), host_(std::move(other.host_)) {}

File& File::operator=(File&& other) noexcept {
  // Moving an object onto itself would otherwise close the handle it is meant to keep.
  if (this != &other) {
    if (handle_ >= 0) ::CloseHandle(as_handle(handle_));
    handle_ = std::exchange(other.handle_, -1);
    host_ = std::move(other.host_);
  }
  return *this;
}

Errno File::open(std::string_view path, Access access, unsigned permissions) {
  // An object that is already open is refused, because storing a second handle would lose the
  // first without closing it.
  if (handle_ >= 0) return EBUSY;
  std::string host = host_path(path);
  if (Errno err = injected_fault(FileOp::open, host)) return err;
  DWORD rights = 0;
  // The default for the read modes and read_write: the file must exist and is not created.
  DWORD disposition = OPEN_EXISTING;
  switch (access) {
    case Access::read:
    case Access::read_no_follow: rights = GENERIC_READ; break;
    case Access::read_write: rights = GENERIC_READ | GENERIC_WRITE; break;
    case Access::truncate:
      rights = GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case Access::append:
      // Append data only: every write goes to the end, as O_APPEND does.
      rights = FILE_APPEND_DATA | SYNCHRONIZE | READ_CONTROL | FILE_READ_ATTRIBUTES;
      disposition = OPEN_ALWAYS;
      break;
    case Access::create_new:
      rights = GENERIC_READ | GENERIC_WRITE;
      // Fails if the name is taken, which reaches the caller as EEXIST; the check and the creation
      // are one step in the system.
      disposition = CREATE_NEW;
      break;
    case Access::open_or_create:
      rights = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
  }
  // A write (and a read_no_follow) never goes through a link standing
  // under the name: the link itself is opened, seen, and refused.
  const bool no_follow = access != Access::read;
  // Others may rename or delete an open file, as on POSIX.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // A file this open creates owner-only is so from its first moment; an
  // existing file keeps its ACL, as it keeps its mode on POSIX.
  SECURITY_ATTRIBUTES* attributes = nullptr;
  // Declared outside the block below so that it is still alive when CreateFileA uses the
  // attributes taken from it.
  OwnerOnlySecurity security;
  // 0600 & 077 is 0, which asks for owner-only; 0644 & 077 is 044, which leaves the default
  // rights. Modes that only open an existing file need no descriptor.
  if ((permissions & 077u) == 0 && disposition != OPEN_EXISTING) {
    attributes = security.attributes();
    if (!attributes) return EACCES;
  }
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h = ::CreateFileA(host.c_str(), rights, share, attributes, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  if (no_follow) {
    BY_HANDLE_FILE_INFORMATION d{};
    if (::GetFileInformationByHandle(h, &d) &&
        (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      ::CloseHandle(h);
      // The cause that POSIX open gives for a link under O_NOFOLLOW, so callers can test for the
      // same value.
      return ELOOP;
    }
  }
  // Stored only after the checks above, so a failed open leaves the object closed and ready for
  // another try.
  handle_ = reinterpret_cast<std::intptr_t>(h);
  // The name is kept because the fault checks and the ACL functions work by path, not by handle.
  host_ = std::move(host);
  return 0;
}

Errno File::info(FileInfo* info) const {
  BY_HANDLE_FILE_INFORMATION d{};
  if (!::GetFileInformationByHandle(as_handle(handle_), &d)) return last_error();
  const std::uint64_t size = (std::uint64_t{d.nFileSizeHigh} << 32) | d.nFileSizeLow;
  *info = info_from(d.dwFileAttributes, size, host_);
  return 0;
}

Errno File::restrict_permissions(unsigned permissions) {
  // This only narrows rights: a mode with any group or other bit, such as 0640, changes nothing,
  // and neither does a file that others can't read already.
  if ((permissions & 077u) != 0 || !others_may_read(host_)) return 0;
  return win_errno(set_owner_only(host_));
}

Errno File::read(std::span<char> data, std::size_t* got) {
  *got = 0;
  if (Errno err = injected_fault(FileOp::read, host_)) return err;
  DWORD n = 0;
  // ReadFile takes a 32-bit count, so a larger size would be cut by the cast; the request is
  // capped at 1 GiB instead. There is no loop here, so a caller must expect fewer bytes than asked
  // for.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
  if (!::ReadFile(as_handle(handle_), data.data(), want, &n, nullptr)) {
    // Reported once the writing side has closed the pipe; it becomes success with *got at 0, the
    // same as the end of a file.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;  // a pipe's end
    return last_error();
  }
  *got = n;
  return 0;
}

Errno File::read_at(std::uint64_t offset, std::span<char> data, std::size_t* got) {
  *got = 0;
  if (Errno err = injected_fault(FileOp::read, host_)) return err;
  std::size_t done = 0;
  // Unlike read(), this goes on until the buffer is full or the file ends, so a short count means
  // that the end was reached.
  while (done < data.size()) {
    OVERLAPPED at{};
    const std::uint64_t pos = offset + done;
    // The offset travels in two halves: 4294967301 is passed as Offset 5 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(pos);
    at.OffsetHigh = static_cast<DWORD>(pos >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    if (!::ReadFile(as_handle(handle_), data.data() + done, want, &n, &at)) {
      // With an explicit offset, a read at or past the end fails with this code instead of
      // returning 0 bytes; what was read before it still counts.
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      // *got is still 0 here, even if earlier rounds filled part of the buffer.
      return last_error();
    }
    if (n == 0) break;
    done += n;
  }
  *got = done;
  return 0;
}

Errno File::write_all(std::string_view data) {
  if (Errno err = injected_fault(FileOp::write, host_)) return err;
  // One WriteFile may take only part of the data, so the rest is offered again until none is left.
  // Empty data succeeds without a call to the system.
  while (!data.empty()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    if (!::WriteFile(as_handle(handle_), data.data(), want, &n, nullptr)) return last_error();
    // A success that wrote nothing would repeat forever, so it is turned into an error.
    if (n == 0) return EIO;
    data.remove_prefix(n);
  }
  return 0;
}

Errno File::write_at(std::uint64_t offset, std::string_view data) {
  if (Errno err = injected_fault(FileOp::write, host_)) return err;
  while (!data.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    if (!::WriteFile(as_handle(handle_), data.data(), want, &n, &at)) return last_error();
    if (n == 0) return EIO;
    data.remove_prefix(n);
    // The offset moves along with the data, or the next round would overwrite the piece just
    // written.
    offset += n;
  }
  return 0;
}

Errno File::lock_exclusive() {
  // The zeroed structure makes the locked range start at offset 0, and the two MAXDWORD halves of
  // the length cover the whole file.
  OVERLAPPED whole{};
  // The lock goes with the handle: at its close and at the process's end.
  if (::LockFileEx(as_handle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   MAXDWORD, MAXDWORD, &whole))
    return 0;
  const DWORD code = ::GetLastError();
  // The call does not wait. A lock held elsewhere becomes EWOULDBLOCK here, because win_errno
  // would turn ERROR_LOCK_VIOLATION into EBUSY.
  return code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EWOULDBLOCK : win_errno(code);
}

Errno File::truncate_to_zero() {
  LARGE_INTEGER zero{};
  // SetEndOfFile cuts the file at the current position, so the position must go to 0 first. The
  // next write_all then starts at the beginning as well.
  if (!::SetFilePointerEx(as_handle(handle_), zero, nullptr, FILE_BEGIN)) return last_error();
  return ::SetEndOfFile(as_handle(handle_)) ? 0 : last_error();
}

Errno File::sync() {
  if (Errno err = injected_fault(FileOp::sync, host_)) return err;
  // The flush needs a handle with write access, so a file opened with Access::read gets an error
  // here.
  return ::FlushFileBuffers(as_handle(handle_)) ? 0 : last_error();
}

// Windows flushes data and size together.
Errno File::sync_data() { return sync(); }

Errno File::close() {
  if (handle_ < 0) return EBADF;
  // The member is cleared before the system call, so the object counts as closed even if
  // CloseHandle fails, and a second close returns EBADF without touching the handle.
  const HANDLE h = as_handle(std::exchange(handle_, -1));
  return ::CloseHandle(h) ? 0 : last_error();
}

void write_standard_error(std::string_view text) {
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  // A program without a console may have no standard error at all; the text is then dropped.
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  while (!text.empty()) {
    DWORD n = 0;
    // A failure ends the output silently, as there is nowhere left to report it.
    if (!::WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) || n == 0)
      return;
    text.remove_prefix(n);
  }
}

bool stderr_is_terminal() {
  DWORD mode = 0;
  // The console mode can be read only from a console, so output sent to a file or a pipe gives
  // false.
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// ---- Time -------------------------------------------------------------------------

std::string local_date() {
  SYSTEMTIME t{};
  ::GetLocalTime(&t);
  char buf[16];
  // The remainders bound each number to its width, so the text is always eight digits and a
  // terminator, well within the 16 bytes.
  std::snprintf(buf, sizeof buf, "%04u%02u%02u", t.wYear % 10000u, t.wMonth % 100u, t.wDay % 100u);
  return buf;
}

std::string local_timestamp() {
  SYSTEMTIME t{};
  ::GetLocalTime(&t);
  char buf[32];
  // 19 characters and the terminator fit the 32 bytes. All the fields come from one reading of the
  // clock, so they belong to the same moment.
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear % 10000u,
                t.wMonth % 100u, t.wDay % 100u, t.wHour % 100u, t.wMinute % 100u,
                t.wSecond % 100u);
  return buf;
}

// ---- Processes (the starts are in platform_win_run.cpp) ------------------------

long process_id() { return static_cast<long>(::GetCurrentProcessId()); }

// Windows has no SIGPIPE: a write to a closed connection fails by itself.
void ignore_broken_pipe() {}

void exit_now(int status) {
  // No DLL detach handlers: they could wait on the stuck threads.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  // Reached only if TerminateProcess returns, so this function does not come back to its caller.
  std::abort();
}

bool process_exit_underway() {
  // The system's own answer, as the loader knows it (in ntdll since
  // Windows XP, without a header of the SDK's).
  using Query = unsigned char(WINAPI*)();
  // Looked up once, at the first call; the language makes this initialization safe between
  // threads.
  static const Query query = [] {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll ? reinterpret_cast<Query>(
                       reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlDllShutdownInProgress")))
                 : nullptr;
  }();
  // If the function was not found, the answer is that no exit is under way.
  return query != nullptr && query() != 0;
}

std::string home_folder() {
  // A variable that is set but empty is treated like a missing one.
  if (const char* home = std::getenv("USERPROFILE"); home && *home) return home;
  return "C:\\";
}

// ---- Dynamic libraries ------------------------------------------------------------

LibraryHandle load_library(std::string_view path, std::string* error) {
  const std::string host = host_path(path);
  // The module's own folder is searched for the modules it needs, not only
  // the program's.
  HMODULE lib = ::LoadLibraryExA(host.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // The text is written only on failure and only if the caller passed a place for it, so a
  // successful load leaves it unchanged.
  if (!lib && error) *error = "cannot load " + host + ": " + windows_message(::GetLastError());
  return reinterpret_cast<LibraryHandle>(lib);
}

void* find_symbol(LibraryHandle lib, const char* symbol, std::string* error) {
  // Lets a caller pass on the result of a failed load_library without checking it first.
  if (!lib) {
    if (error) *error = "no library";
    return nullptr;
  }
  FARPROC addr = ::GetProcAddress(static_cast<HMODULE>(lib), symbol);
  if (!addr && error)
    *error = std::string("no symbol ") + symbol + ": " + windows_message(::GetLastError());
  return reinterpret_cast<void*>(addr);
}

void release_library(LibraryHandle lib) {
  // Null is accepted, so the result of a failed load may be released too.
  if (lib) ::FreeLibrary(static_cast<HMODULE>(lib));
}

// ---- Network ----------------------------------------------------------------------

std::intptr_t connect_tcp(const std::string& host, int port, int timeout_ms, std::string* error) {
  static std::once_flag started;
  static int start_rc = 0;
  // Winsock must be started before any other socket call. The first caller does it while others
  // wait, and its result is kept, so every later call reports the same failure.
  std::call_once(started, [] {
    WSADATA data;
    start_rc = ::WSAStartup(MAKEWORD(2, 2), &data);
  });
  if (start_rc != 0) {
    *error = "no network: WSAStartup " + std::to_string(start_rc);
    return -1;
  }
  addrinfo hints{};
  // Both IPv4 and IPv6 addresses are accepted; they are tried in the order in which the resolver
  // returns them.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) {
    *error = "cannot resolve " + host + ": " + windows_message(static_cast<DWORD>(rc));
    return -1;
  }
  SOCKET fd = INVALID_SOCKET;
  *error = "cannot connect to " + host + ":" + std::to_string(port);
  // Stops at the first address that connects. If none does, *error keeps the cause noted last.
  for (addrinfo* a = found; a && fd == INVALID_SOCKET; a = a->ai_next) {
    SOCKET s = ::WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                            WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) continue;
    // Non-blocking during the connect, so that the select below, not the system's own much longer
    // limit, bounds the wait.
    u_long nonblocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonblocking);
    int err = 0;
    if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
      err = ::WSAGetLastError();
      // The normal answer of a non-blocking connect: the attempt is still going on.
      if (err == WSAEWOULDBLOCK) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        // Windows reports a failed connect in the third set, not in the writable one, so both must
        // be watched.
        FD_SET(s, &failed);
        // 2500 ms becomes 2 s and 500000 µs. The limit holds for each address, so two silent
        // addresses can take twice as long.
        timeval wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
        const int ready = ::select(0, nullptr, &writable, &failed, &wait);
        // 0 means that the time ran out; a failure of select itself is reported the same way.
        if (ready <= 0) {
          err = WSAETIMEDOUT;
        } else if (FD_ISSET(s, &failed)) {
          int len = sizeof err;
          ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
          // A failed attempt without a recorded cause still needs a nonzero code, or it would pass
          // for a connection below.
          if (err == 0) err = WSAECONNREFUSED;
        } else {
          err = 0;
        }
      }
    }
    if (err != 0) {
      *error = "cannot connect to " + host + ":" + std::to_string(port) + ": " +
               windows_message(static_cast<DWORD>(err));
      ::closesocket(s);
      // This socket is closed, and the next address gets a new one.
      continue;
    }
    // Back to blocking mode, so that reads and writes by the caller wait as usual.
    nonblocking = 0;
    ::ioctlsocket(s, FIONBIO, &nonblocking);
    // Turns off the gathering of small writes, so a short message goes out at once.
    BOOL one = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    fd = s;
  }
  ::freeaddrinfo(found);
  return fd == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(fd);
}

void shutdown_socket(std::intptr_t socket) {
  // Ends both directions but keeps the socket itself, so close_socket must still follow.
  if (socket >= 0) ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

void close_socket(std::intptr_t socket) {
  // Negative values are ignored, so the -1 of a failed connect_tcp may be passed here.
  if (socket >= 0) ::closesocket(static_cast<SOCKET>(socket));
}

}  // namespace zq::platform
