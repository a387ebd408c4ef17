#include "zq/error_report.h"
#include "zq/folder_join.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "zq/drive_path.h"
#include "zq/platform.h"

namespace zq {
namespace {

std::mutex g_mutex;
std::string g_log_folder = "C:\\ZQ\\PRG\\";
bool g_screen_owns_terminal = false;

// Writes all of `line` with one write() where the system allows it, so that
// lines of parallel processes appending to the same file do not interleave.
void write_all(int fd, const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

std::string log_path(const std::string& folder) {
  return host_path(in_folder(folder, "ZQ.LOG"));
}

// One log entry is one line: line ends inside the text become spaces.
std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

}  // namespace

void set_log_folder(std::string_view prg_folder) {
  try {
    std::lock_guard lock(g_mutex);
    g_log_folder.assign(prg_folder);
  } catch (...) {
  }
}

void set_screen_owns_terminal(bool owns) {
  std::lock_guard lock(g_mutex);
  g_screen_owns_terminal = owns;
}

void log_line(std::string_view source, std::string_view text) {
  try {
    std::string folder;
    {
      std::lock_guard lock(g_mutex);
      folder = g_log_folder;
    }
    const std::string line = platform::local_timestamp() + " [" +
                             std::to_string(platform::process_id()) + "] " + one_line(source) +
                             ": " + one_line(text) + "\n";
    const int fd = ::open(log_path(folder).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;  // no log folder: nothing to do, never a failure
    write_all(fd, line);
    ::close(fd);
  } catch (...) {
  }
}

void report_file_error(std::string_view file_name, std::string_view system_path,
                       FileStatus status) {
  try {
    const std::string text = "file " + std::string(file_name) + " (host path " +
                             host_path(system_path) + "): status " + std::string(status.code()) +
                             ", " + std::string(status.meaning());
    log_line("file error", text);
    bool owns;
    {
      std::lock_guard lock(g_mutex);
      owns = g_screen_owns_terminal;
    }
    if (!(owns && platform::stderr_is_terminal())) write_all(STDERR_FILENO, one_line(text) + "\n");
  } catch (...) {
  }
}

}  // namespace zq
