#include "zq/error_report.h"
#include "zq/folder_join.h"

#include <mutex>
#include <string>

#include "zq/drive_path.h"
#include "zq/platform.h"

namespace zq {
namespace {

std::mutex g_mutex;
std::string g_log_folder = "C:\\ZQ\\PRG\\";
bool g_screen_owns_terminal = false;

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
    // One write per line, so lines of processes appending to the same file
    // do not interleave.
    platform::File log;
    if (log.open(log_path(folder), platform::Access::append) != 0)
      return;  // no log folder: nothing to do, never a failure
    (void)log.write_all(line);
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
    if (!(owns && platform::stderr_is_terminal())) platform::write_standard_error(one_line(text) + "\n");
  } catch (...) {
  }
}

}  // namespace zq
