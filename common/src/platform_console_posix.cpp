// The text UI's console on POSIX: the terminal it draws on, standard
// output and error held in files while it is up, and the fatal signals
// that must give the terminal back first.
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zq/error_report.h"
#include "zq/platform.h"

namespace zq::platform {
namespace {

// saved >= 0 is what marks a stream as held. The path sits in a fixed array, so releasing the
// stream inside a signal handler needs no allocation.
struct HeldStream {
  int fd;           // 1 or 2
  int saved = -1;   // the terminal it pointed at, while held
  int file = -1;    // the hold file
  char path[256] = {};
};
HeldStream g_held[2] = {{STDOUT_FILENO}, {STDERR_FILENO}};
// At most 1 MiB of held output is written back; anything beyond it goes with the hold file.
constexpr off_t kMaxReplay = 1 << 20;

// SIGHUP: the window was closed; there is no terminal to give back, but
// the hold files must go.
constexpr std::array kRestoreSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGINT, SIGHUP};
// Runs parallel to kRestoreSignals: entry i belongs to signal i of that list.
std::array<struct sigaction, kRestoreSignals.size()> g_previous{};
volatile sig_atomic_t g_in_signal = 0;
void (*g_give_back)() = nullptr;

// Gives the terminal back first, then replays the held output onto it. The guard matters because
// other signals are not blocked here: a second one, perhaps raised by the cleanup itself, skips
// straight to its previous disposition.
void on_fatal_signal(int sig) {
  if (!g_in_signal) {
    g_in_signal = 1;
    if (g_give_back) g_give_back();
    release_console_output();
  }
  for (std::size_t i = 0; i < kRestoreSignals.size(); ++i)
    if (kRestoreSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  raise(sig);  // taken with the previous disposition once this handler returns
}

}  // namespace

bool take_utf8_locale() {
  const char* set = std::setlocale(LC_CTYPE, "");
  if (set && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  // Tried in order; the first that exists and really reports UTF-8 stays set for the process.
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "pt_BR.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
      zq::log_line("screen", std::string("the locale's character set is ") +
                                 (set ? nl_langinfo(CODESET) : "unknown") + "; the text UI uses " + name);
      return true;
    }
  }
  return false;
}

bool open_console(std::FILE** in, std::FILE** out) {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    // A duplicate of the terminal, numbered 3 or higher, keeps the UI drawing after
    // hold_console_output points descriptor 1 at a file.
    const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    *out = fd < 0 ? nullptr : fdopen(fd, "w");
    if (!*out) {
      if (fd >= 0) close(fd);
      return false;
    }
    *in = stdin;
    return true;
  }
  // With standard input or output redirected, the controlling terminal serves both ways; in and
  // out are then the same stream, to be closed once.
  std::FILE* tty = std::fopen("/dev/tty", "r+");
  if (!tty) return false;
  *in = *out = tty;
  return true;
}

void hold_console_output() {
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  // Text buffered before the UI started must reach the terminal now, or it would end up in the
  // hold file.
  std::fflush(stdout);
  std::fflush(stderr);
  for (HeldStream& h : g_held) {
    // A stream already held is left alone, and one that is redirected cannot disturb the screen.
    if (h.saved >= 0 || !isatty(h.fd)) continue;
    std::snprintf(h.path, sizeof h.path, "%s/zqscreen-%ld-%d-XXXXXX", dir,
                  static_cast<long>(getpid()), h.fd);
    const int file = mkostemp(h.path, O_CLOEXEC);
    if (file < 0) continue;  // not held: lines may then reach the screen
    const int saved = fcntl(h.fd, F_DUPFD_CLOEXEC, 3);
    if (saved < 0 || dup2(file, h.fd) < 0) {
      if (saved >= 0) close(saved);
      close(file);
      unlink(h.path);
      continue;
    }
    h.saved = saved;
    h.file = file;
    zq::log_line("screen", std::string("while the text UI is up, ") +
                               (h.fd == STDOUT_FILENO ? "standard output" : "standard error") +
                               " is held in " + h.path + " and written out when it ends");
  }
}

void release_console_output() {
  for (HeldStream& h : g_held) {
    // Makes a repeated call harmless, as when a signal arrives after a normal release.
    if (h.saved < 0) continue;
    dup2(h.saved, h.fd);
    close(h.saved);
    h.saved = -1;
    char buffer[4096];
    off_t left = kMaxReplay;
    // The hold file shares its offset with the descriptor that wrote to it, so it stands at the
    // end until rewound.
    if (lseek(h.file, 0, SEEK_SET) == 0) {
      for (;;) {
        const ssize_t n = read(h.file, buffer, static_cast<std::size_t>(std::min<off_t>(left, sizeof buffer)));
        if (n <= 0) break;
        // A write may take only part of the chunk; the loop sends the rest and retries when
        // interrupted.
        for (ssize_t done = 0; done < n;) {
          const ssize_t w = write(h.fd, buffer + done, static_cast<std::size_t>(n - done));
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) break;
          done += w;
        }
        left -= n;
        if (left <= 0) break;
      }
    }
    close(h.file);
    h.file = -1;
    unlink(h.path);
  }
}

// Has to run before watch_fatal_ends, which saves nothing itself. Run afterwards, it would record
// on_fatal_signal as the previous handler, and the raise there would enter it again without end.
void save_fatal_ends() {
  for (std::size_t i = 0; i < kRestoreSignals.size(); ++i)
    sigaction(kRestoreSignals[i], nullptr, &g_previous[i]);
}

void watch_fatal_ends(void (*give_back)()) {
  // Set before the handlers go in, so a signal that arrives at once finds it.
  g_give_back = give_back;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kRestoreSignals.size(); ++i)
    sigaction(kRestoreSignals[i], &action, nullptr);
}

void unwatch_fatal_ends() {
  for (std::size_t i = 0; i < kRestoreSignals.size(); ++i)
    sigaction(kRestoreSignals[i], &g_previous[i], nullptr);
  // Cleared last, when on_fatal_signal is no longer installed by this code.
  g_give_back = nullptr;
}

}  // namespace zq::platform
