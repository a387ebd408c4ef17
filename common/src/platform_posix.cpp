// The POSIX implementation of the platform layer.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <thread>

#include "zq/drive_path.h"
#include "zq/platform.h"

// Files, folders, child processes, shared libraries, local time and TCP connections, made from
// POSIX calls. Functions that take a program path turn it into a host path with host_path; those
// that open, delete, rename or sync then ask injected_fault before the system call, and an Errno
// result of 0 means success. File owns one descriptor in handle_ and keeps the host path in host_,
// so that later reads, writes and syncs can name it to the fault injector. Children started
// through start_child stay zombies after they end until wait_for_run or reap_ended_children
// collects them.
extern char** environ;

namespace zq::platform {

namespace {

// Callers read 0 as success, so a failed call that left errno at 0 is reported as EIO.
Errno last_error() { return errno != 0 ? errno : EIO; }

// "/a/b.txt" gives "/a", "/b.txt" gives "/" and a bare "b.txt" gives ".", so replace_file has a
// folder to open in each case.
std::string parent_folder(const std::string& host) {
  const auto slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

// A folder is opened read-only because POSIX does not let it be opened for writing; O_DIRECTORY
// makes the call fail when the path is something else.
Errno sync_host(const std::string& host, bool folder) {
  if (Errno err = injected_fault(FileOp::sync, host)) return err;
  const int fd = ::open(host.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return last_error();
  // The cause is taken before close, which could overwrite errno.
  const Errno rc = ::fsync(fd) == 0 ? 0 : last_error();
  ::close(fd);
  return rc;
}

FileInfo info_of(const struct stat& st) {
  FileInfo info;
  info.kind = S_ISREG(st.st_mode)   ? FileKind::regular
              : S_ISDIR(st.st_mode) ? FileKind::folder
                                    : FileKind::other;
  info.size = static_cast<std::uint64_t>(st.st_size);
  // The mask drops the file type bits and keeps the setuid, setgid and sticky bits: mode 0100644
  // becomes 0644.
  info.permissions = static_cast<unsigned>(st.st_mode & 07777);
  info.owned_by_user = st.st_uid == ::geteuid();
  return info;
}

}  // namespace

std::string describe(Errno err) { return std::strerror(err); }

// stat follows links, so a link to nothing counts as missing, and so does a path that cannot be
// examined.
bool file_exists(std::string_view path) {
  struct stat st{};
  return ::stat(host_path(path).c_str(), &st) == 0;
}

Errno delete_file(std::string_view path) {
  const std::string host = host_path(path);
  if (Errno err = injected_fault(FileOp::remove, host)) return err;
  return ::unlink(host.c_str()) == 0 ? 0 : last_error();
}

Errno change_folder(std::string_view path) {
  return ::chdir(host_path(path).c_str()) == 0 ? 0 : last_error();
}

// The folder is closed to group and others from the start. One that already exists gives EEXIST,
// which a caller that does not mind must accept itself.
Errno create_folder(std::string_view path) {
  std::string p = host_path(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return ::mkdir(p.c_str(), 0700) == 0 ? 0 : last_error();
}

Errno rename_file(std::string_view from, std::string_view to) {
  const std::string host_from = host_path(from);
  if (Errno err = injected_fault(FileOp::rename, host_from)) return err;
  return ::rename(host_from.c_str(), host_path(to).c_str()) == 0 ? 0 : last_error();
}

// The order makes the replacement survive a crash: the new file's contents reach the disk before
// its name takes the target's place, so the target is the old file or the complete new one. Both
// paths must be on one file system, or rename fails with EXDEV. failed_step may be null and is
// written only on failure.
Errno replace_file(std::string_view new_file, std::string_view target, ReplaceStep* failed_step) {
  const std::string from = host_path(new_file);
  const std::string to = host_path(target);
  auto fail = [&](ReplaceStep step, Errno err) {
    if (failed_step) *failed_step = step;
    return err;
  };
  if (Errno err = sync_host(from, false)) return fail(ReplaceStep::sync, err);
  if (Errno err = injected_fault(FileOp::rename, from)) return fail(ReplaceStep::rename, err);
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(ReplaceStep::rename, last_error());
  // The rename itself is durable only once the folder is synced. When this step fails the target
  // has already been replaced and new_file is gone, so a caller must not treat it like the two
  // earlier failures.
  if (Errno err = sync_host(parent_folder(to), true)) return fail(ReplaceStep::sync_folder, err);
  return 0;
}

Errno sync_folder(std::string_view path) { return sync_host(host_path(path), true); }

// names is left alone when the folder cannot be opened; when reading fails midway it holds the
// entries found so far. The order is the file system's, not sorted.
Errno list_folder(std::string_view path, std::vector<std::string>* names) {
  DIR* dir = ::opendir(host_path(path).c_str());
  if (!dir) return last_error();
  names->clear();
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // must start at 0.
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  const Errno err = errno;
  ::closedir(dir);
  return err;
}

// lstat looks at the link itself, so a link to nothing is still a link here although file_exists
// denies it.
bool is_link(std::string_view path) {
  struct stat st{};
  return ::lstat(host_path(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// f_bavail counts the blocks open to ordinary users, without the reserve for root, in units of
// f_frsize: 1000 blocks of 4096 give 4096000 bytes.
Errno free_space(std::string_view folder, std::uint64_t* bytes) {
  struct statvfs vfs{};
  if (::statvfs(host_path(folder).c_str(), &vfs) != 0) return last_error();
  *bytes = static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
  return 0;
}

Errno forbid_core_dumps() {
  // Both the soft and the hard limit become 0, so a process without privileges cannot raise them
  // again. Children inherit the limit through exec.
  struct rlimit none{};
  if (::setrlimit(RLIMIT_CORE, &none) != 0) return last_error();
#ifdef __linux__
  // The size limit does not hold for dumps that the kernel pipes to a program, so the process is
  // also marked as not dumpable.
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return last_error();
#endif
  return 0;
}

Errno file_info(std::string_view path, FileInfo* info) {
  struct stat st{};
  if (::stat(host_path(path).c_str(), &st) != 0) return last_error();
  *info = info_of(st);
  return 0;
}

// Permission for the group or for others is enough. A path that cannot be examined also answers
// false, so false does not prove that the file is private.
bool readable_by_others(std::string_view path) {
  struct stat st{};
  if (::stat(host_path(path).c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

Errno make_owner_only(std::string_view path) {
  return ::chmod(host_path(path).c_str(), S_IRUSR | S_IWUSR) == 0 ? 0 : last_error();
}

// ---- File ---------------------------------------------------------------------

File::~File() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// The source is left at -1, so its destructor closes nothing and the descriptor keeps exactly one
// owner.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), host_(std::move(other.host_)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a move onto itself would close the descriptor and then keep its stale
  // number.
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
    host_ = std::move(other.host_);
  }
  return *this;
}

// An open File is refused with EBUSY, since a second descriptor would overwrite and leak the
// first. handle_ and host_ change only on success. permissions matters only when the call creates
// the file, and the umask still narrows it.
Errno File::open(std::string_view path, Access access, unsigned permissions) {
  if (handle_ >= 0) return EBUSY;
  std::string host = host_path(path);
  if (Errno err = injected_fault(FileOp::open, host)) return err;
  int flags = O_CLOEXEC;
  switch (access) {
    case Access::read: flags |= O_RDONLY; break;
    // O_NOFOLLOW refuses a link as the last part of the path; links in the folders before it are
    // still followed.
    case Access::read_no_follow: flags |= O_RDONLY | O_NOFOLLOW; break;
    case Access::read_write: flags |= O_RDWR | O_NOFOLLOW; break;
    case Access::truncate: flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW; break;
    case Access::append: flags |= O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW; break;
    // O_EXCL makes the check and the creation one step: if the name exists, the open fails with
    // EEXIST.
    case Access::create_new: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case Access::open_or_create: flags |= O_RDWR | O_CREAT | O_NOFOLLOW; break;
  }
  const int fd = ::open(host.c_str(), flags, static_cast<mode_t>(permissions));
  if (fd < 0) return last_error();
  handle_ = fd;
  host_ = std::move(host);
  return 0;
}

// Does not wait: a lock held through another open of the file gives EWOULDBLOCK at once. The lock
// belongs to the open file and ends when its last descriptor is closed.
Errno File::lock_exclusive() {
  int rc;
  do {
    rc = ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : last_error();
}

Errno File::truncate_to_zero() {
  return ::ftruncate(static_cast<int>(handle_), 0) == 0 ? 0 : last_error();
}

Errno File::info(FileInfo* info) const {
  struct stat st{};
  if (::fstat(static_cast<int>(handle_), &st) != 0) return last_error();
  *info = info_of(st);
  return 0;
}

// Works on the descriptor, so a rename of the path in between cannot send the change to another
// file.
Errno File::restrict_permissions(unsigned permissions) {
  struct stat st{};
  if (::fstat(static_cast<int>(handle_), &st) != 0) return last_error();
  // Only group and other bits beyond the permitted ones lead to a change. With 0600 permitted,
  // mode 0644 has 044 too many and is set to 0600, while 0400 is left as it is.
  if ((st.st_mode & 077 & ~static_cast<mode_t>(permissions)) == 0) return 0;
  return ::fchmod(static_cast<int>(handle_), static_cast<mode_t>(permissions)) == 0 ? 0
                                                                                   : last_error();
}

// One read, which may give less than asked. Success with *got at 0 for a non-empty buffer means
// the end of the file, which read_to_end relies on.
Errno File::read(std::span<char> data, std::size_t* got) {
  *got = 0;
  if (Errno err = injected_fault(FileOp::read, host_, data.size())) return err;
  ssize_t n;
  do {
    n = ::read(static_cast<int>(handle_), data.data(), data.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return last_error();
  *got = static_cast<std::size_t>(n);
  return 0;
}

// Unlike read, fills the whole buffer unless the file ends first, and leaves the file position
// alone. Asking for 8 bytes at offset 6 of a 10-byte file gives 4. After an error *got stays 0
// even if some bytes arrived.
Errno File::read_at(std::uint64_t offset, std::span<char> data, std::size_t* got) {
  *got = 0;
  if (Errno err = injected_fault(FileOp::read, host_, data.size())) return err;
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t r = ::pread(static_cast<int>(handle_), data.data() + done, data.size() - done,
                              static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  *got = done;
  return 0;
}

// write may take only part of the data: after 4 of 10 bytes the loop goes on with the other 6. On
// an error the part already written stays in the file.
Errno File::write_all(std::string_view data) {
  if (Errno err = injected_fault(FileOp::write, host_, data.size())) return err;
  while (!data.empty()) {
    const ssize_t n = ::write(static_cast<int>(handle_), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

Errno File::write_at(std::uint64_t offset, std::string_view data) {
  if (Errno err = injected_fault(FileOp::write, host_, data.size())) return err;
  while (!data.empty()) {
    const ssize_t n = ::pwrite(static_cast<int>(handle_), data.data(), data.size(),
                               static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // No progress on data that is not empty would otherwise loop forever.
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return 0;
}

Errno File::sync() {
  if (Errno err = injected_fault(FileOp::sync, host_)) return err;
  return ::fsync(static_cast<int>(handle_)) == 0 ? 0 : last_error();
}

// fdatasync may leave out metadata such as the modification time, but not a new size needed to
// read the data back. The fault injector sees it as the same operation as sync.
Errno File::sync_data() {
  if (Errno err = injected_fault(FileOp::sync, host_)) return err;
  return ::fdatasync(static_cast<int>(handle_)) == 0 ? 0 : last_error();
}

Errno File::close() {
  if (handle_ < 0) return EBADF;
  // handle_ is emptied before the call, so a failed close is not repeated by the destructor, which
  // could hit a number already reused by another thread.
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  return ::close(fd) == 0 ? 0 : last_error();
}

// An error ends the output silently, as there is nowhere left to report it.
void write_standard_error(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

namespace {

bool local_now(std::tm& out) {
  const std::time_t now = std::time(nullptr);
  return ::localtime_r(&now, &out) != nullptr;
}

// Closes every descriptor from `from` on except `keep` (in a child between
// fork and exec: only async-signal-safe calls).
void close_from(int from, int keep) {
#ifdef __linux__
  // With from 3 and keep 7 this closes 3 to 6, and the call below closes 8 and up. If close_range
  // fails, the descriptors are closed one by one.
  if (keep > from) {
    if (::close_range(static_cast<unsigned>(from), static_cast<unsigned>(keep - 1), 0) != 0) {
      for (int fd = from; fd < keep; ++fd) ::close(fd);
    }
  }
  if (::close_range(static_cast<unsigned>(keep + 1), ~0U, 0) == 0) return;
#endif
  const long max = ::sysconf(_SC_OPEN_MAX);
  // When the system names no usable limit, the loop stops at 65536.
  const int limit = max > 0 && max < INT_MAX ? static_cast<int>(max) : 65536;
  for (int fd = from; fd < limit; ++fd)
    if (fd != keep) ::close(fd);
}

}  // namespace

std::string local_date() {
  std::tm tm{};
  if (!local_now(tm)) return "00000000";
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

std::string local_timestamp() {
  std::tm tm{};
  if (!local_now(tm)) return "0000-00-00 00:00:00";
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

namespace {

// The child's id (> 0), or minus the cause when it could not be started.
long start_child(std::string_view program_path) {
  // Everything the child needs is made before fork: between fork and exec
  // only async-signal-safe calls are allowed.
  const std::string program = host_path(program_path);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  // The pipe tells a started program from a failed one: a successful exec closes the child's end
  // and the parent reads nothing, while a failed exec sends its errno through it.
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -last_error();

  const pid_t pid = ::fork();
  if (pid < 0) {
    const Errno err = last_error();
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return -err;
  }
  if (pid == 0) {
    ::setsid();
    // The signal mask and ignored signals survive exec, so both are reset here; otherwise the
    // program would inherit the SIG_IGN set by ignore_broken_pipe.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGPIPE, &dfl, nullptr);
    ::sigaction(SIGCHLD, &dfl, nullptr);
    // The report pipe first moves above 2, where /dev/null cannot overwrite it.
    int report_fd = pipe_fds[1];
    // This happens when the parent runs with a standard descriptor closed, so that pipe2 hands out
    // its number. The copy must be close-on-exec too, or the parent would wait until the program
    // ends.
    if (report_fd <= 2) report_fd = ::fcntl(report_fd, F_DUPFD_CLOEXEC, 3);
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
    }
    close_from(3, report_fd);
    ::execve(program.c_str(), argv, environ);
    const int err = errno;
    if (report_fd >= 0) {
      ssize_t w = ::write(report_fd, &err, sizeof err);
      (void)w;
    }
    ::_exit(127);
  }

  ::close(pipe_fds[1]);
  // The parent's copy of the write end has to be closed before this read, or the end of the pipe
  // would never come.
  int child_errno = 0;
  ssize_t n;
  do {
    n = ::read(pipe_fds[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  ::close(pipe_fds[0]);
  if (n == 0) return static_cast<long>(pid);  // the pipe closed on exec: the program runs
  // The child could not execute the program and has ended: reap it now.
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The result must not be 0, which start_detached would pass on as success.
  return -(child_errno != 0 ? child_errno : ENOEXEC);
}

}  // namespace

Errno start_detached(std::string_view program_path) {
  const long started = start_child(program_path);
  return started > 0 ? 0 : static_cast<Errno>(-started);
}

// The cause of a failure is dropped and 0 returned, so the caller must check for 0 before it hands
// the id to wait_for_run.
long start_awaitable(std::string_view program_path) {
  const long started = start_child(program_path);
  return started > 0 ? started : 0;
}

// run_id must be a positive id from start_awaitable, as waitpid gives 0 and negative numbers other
// meanings. The child is checked before the clock, so a wait_ms of 0 is a single look. The first
// field says whether the run has ended; the code is -1 when a signal ended it.
RunEnd wait_for_run(long run_id, int wait_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(static_cast<pid_t>(run_id), &status, WNOHANG);
    if (got == static_cast<pid_t>(run_id))
      return {true, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {true, -1};  // not (or no longer) a child of ours
    if (std::chrono::steady_clock::now() >= until) return {false, -1};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}



// Collects children of every kind, including those from start_awaitable. A wait_for_run that comes
// later finds such a child gone and answers ended with code -1, so its exit status is lost.
void reap_ended_children() {
  int status;
  for (;;) {
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0) continue;
    if (pid < 0 && errno == EINTR) continue;
    break;  // 0: children still running; -1 ECHILD: none left
  }
}

LibraryHandle load_library(std::string_view path, std::string* error) {
  const std::string host = host_path(path);
  // RTLD_NOW makes a library with unresolved functions fail here rather than at a later call;
  // RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded afterwards.
  void* lib = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib && error) {
    const char* why = ::dlerror();
    *error = why ? why : "cannot load " + host;
  }
  return lib;
}

void* find_symbol(LibraryHandle lib, const char* symbol, std::string* error) {
  if (!lib) {
    if (error) *error = "no library";
    return nullptr;
  }
  ::dlerror();
  // dlerror was called just before to clear an older message, which could otherwise be reported as
  // the cause of this failure.
  void* addr = ::dlsym(lib, symbol);
  if (!addr && error) {
    const char* why = ::dlerror();
    *error = why ? why : std::string("no symbol ") + symbol;
  }
  return addr;
}

void release_library(LibraryHandle lib) {
  if (lib) ::dlclose(lib);
}

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

long process_id() { return static_cast<long>(::getpid()); }

// Signal 0 only checks. EPERM means that the process exists but belongs to someone else, so only
// ESRCH counts as not running; a zombie still counts as running.
bool process_running(long pid) {
  return !(::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

std::uint64_t process_start_mark(long pid) {
  // The 22nd field of /proc/PID/stat; the program's name (the 2nd, in
  // parentheses) may hold spaces and parentheses, so fields are counted
  // from its last ")".
  if (pid <= 0) return 0;
  std::string stat;
  File f;
  if (f.open("/proc/" + std::to_string(pid) + "/stat", Access::read) != 0 ||
      f.read_to_end(&stat, 4096) != 0)
    return 0;
  // For "12 (a) b) S 1 ..." the last ")" is the one before "S", so counting goes on with "S" as
  // field 3.
  std::size_t at = stat.rfind(')');
  if (at == std::string::npos) return 0;
  for (int field = 3; field <= 22; ++field) {
    at = stat.find_first_not_of(' ', at + 1);
    if (at == std::string::npos) return 0;
    // The last field has no space after it; find then gives npos, and the minimum turns that into
    // the end of the text.
    const std::size_t end = std::min(stat.find(' ', at), stat.size());
    if (field == 22) {
      std::uint64_t ticks = 0;
      for (std::size_t i = at; i < end; ++i) {
        if (stat[i] < '0' || stat[i] > '9') return 0;
        ticks = ticks * 10 + static_cast<std::uint64_t>(stat[i] - '0');
      }
      return ticks + 1;  // a process started in the boot's first tick is not "none"
    }
    at = end;
  }
  return 0;
}

// A write to a closed pipe or socket then fails with EPIPE instead of ending the process.
void ignore_broken_pipe() { ::signal(SIGPIPE, SIG_IGN); }

// Leaves without running atexit handlers or static destructors and without flushing stdio buffers.
void exit_now(int status) { ::_exit(status); }

bool process_exit_underway() { return false; }

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // The size is only a hint and may be -1, hence the fallback. If the entry still does not fit,
  // getpwuid_r fails and "/tmp" is the answer.
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/tmp";
}

// ---- Network ------------------------------------------------------------------

std::intptr_t connect_tcp(const std::string& host, int port, int timeout_ms, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) {
    *error = "cannot resolve " + host + ": " + ::gai_strerror(rc);
    return -1;
  }
  // One deadline serves all the addresses together: with 3000 ms, a first address that uses 2000
  // leaves 1000 for the rest. Name resolution came before it and is not counted.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int fd = -1;
  *error = "cannot connect to " + host + ":" + std::to_string(port);
  // Tries the addresses in the resolver's order until one connects. error already holds text at
  // this point and keeps it on success, so only the result tells whether the connection stands.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    const int s =
        ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s < 0) continue;
    int err = 0;
    if (::connect(s, a->ai_addr, a->ai_addrlen) != 0) {
      err = errno;
      if (err == EINPROGRESS) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // Writable means only that the attempt has finished, not that it succeeded; SO_ERROR then
        // gives the outcome, 0 for a connection.
        pollfd p{s, POLLOUT, 0};
        const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
        socklen_t len = sizeof err;
        if (ready <= 0)
          err = ETIMEDOUT;
        else if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
          err = errno;
      }
    }
    if (err != 0) {
      *error = "cannot connect to " + host + ":" + std::to_string(port) + ": " + describe(err);
      ::close(s);
      continue;
    }
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) & ~O_NONBLOCK);
    // Small writes go out at once instead of being held back to be joined with later ones.
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fd = s;
  }
  ::freeaddrinfo(found);
  return fd;
}

// Ends the traffic and wakes a thread blocked on the socket, but keeps the descriptor, so its
// number cannot be reused until close_socket.
void shutdown_socket(std::intptr_t socket) {
  if (socket >= 0) ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void close_socket(std::intptr_t socket) {
  if (socket >= 0) ::close(static_cast<int>(socket));
}

}  // namespace zq::platform
