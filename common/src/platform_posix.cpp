// The POSIX implementation of the platform layer.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "zq/drive_path.h"
#include "zq/platform.h"

extern char** environ;

namespace zq::platform {

int file_exists(std::string_view path) {
  struct stat st{};
  return ::stat(host_path(path).c_str(), &st) == 0 ? 0 : 1;
}

int delete_file(std::string_view path) { return ::unlink(host_path(path).c_str()) == 0 ? 0 : 1; }

int change_folder(std::string_view path) { return ::chdir(host_path(path).c_str()) == 0 ? 0 : 1; }

int create_folder(std::string_view path) {
  std::string p = host_path(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return ::mkdir(p.c_str(), 0755) == 0 ? 0 : 1;
}

int rename_file(std::string_view from, std::string_view to) {
  return ::rename(host_path(from).c_str(), host_path(to).c_str()) == 0 ? 0 : 1;
}

bool readable_by_others(std::string_view path) {
  struct stat st{};
  if (::stat(host_path(path).c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

int make_owner_only(std::string_view path) {
  return ::chmod(host_path(path).c_str(), S_IRUSR | S_IWUSR) == 0 ? 0 : 1;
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
  if (keep > from) {
    if (::close_range(static_cast<unsigned>(from), static_cast<unsigned>(keep - 1), 0) != 0) {
      for (int fd = from; fd < keep; ++fd) ::close(fd);
    }
  }
  if (::close_range(static_cast<unsigned>(keep + 1), ~0U, 0) == 0) return;
#endif
  const long max = ::sysconf(_SC_OPEN_MAX);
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

int start_detached(std::string_view program_path) {
  // Everything the child needs is made before fork: between fork and exec
  // only async-signal-safe calls are allowed.
  const std::string program = host_path(program_path);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return 1;

  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return 1;
  }
  if (pid == 0) {
    ::setsid();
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
  int child_errno = 0;
  ssize_t n;
  do {
    n = ::read(pipe_fds[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  ::close(pipe_fds[0]);
  if (n == 0) return 0;  // the pipe closed on exec: the program runs
  // The child could not execute the program and has ended: reap it now.
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return 1;
}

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

}  // namespace zq::platform
