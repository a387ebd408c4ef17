/*
 * Gets an answer file out of the exchange's way by renaming it, so its content is neither copied
 * nor deleted. set_aside tries the administrator's folder first and the file's own folder second,
 * asking free_name for an unused name each time, and logs the outcome.
 */
#include "answer_aside.h"

#include "zq/error_report.h"
#include "zq/folder_join.h"
#include "zq/platform.h"

namespace zq::terminal {
namespace {

// "YYYY-MM-DD HH:MM:SS" as "YYYYMMDD-HHMMSS".
std::string stamp_now() {
  // Colons are dropped because Windows does not allow them in file names.
  std::string out;
  for (char c : platform::local_timestamp()) {
    if (c >= '0' && c <= '9') out += c;
    if (c == ' ') out += '-';
  }
  return out;
}

std::string base_name(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Keeps the closing separator: "C:\ZQ\RX\0012.REQ" gives "C:\ZQ\RX\", and a bare name gives "".
std::string folder_of(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The first free name in `folder` for `name` and the time of the move.
std::string free_name(const std::string& folder, const std::string& name) {
  const std::string stem = in_folder(folder, name + "." + stamp_now());
  std::string candidate = stem;
  // Counts from 2, as the plain stem is the first candidate; the suffix matters when equal names
  // are moved within one second.
  for (int n = 2; platform::file_exists(candidate) && n < 1000; ++n)
    candidate = stem + "-" + std::to_string(n);
  return candidate;
}

}  // namespace

std::string set_aside_folder(const PathSettings& paths) { return in_folder(paths.inbox_folder, "OLD"); }

std::string set_aside(const PathSettings& paths, const std::string& path, std::string_view why) {
  const std::string folder = set_aside_folder(paths);
  // The result can be ignored: without the folder the rename below fails and the second attempt
  // takes over.
  if (!platform::file_exists(folder)) (void)platform::create_folder(folder);
  const std::string name = base_name(path);
  std::string target = free_name(folder, name);
  if (platform::rename_file(path, target) != 0) {
    // Beside it, under a name no exchange uses.
    target = free_name(folder_of(path), name);
    if (platform::rename_file(path, target) != 0) {
      log_line("ZQAUT", path + " " + std::string(why) + "; it cannot be moved aside and stays");
      return "";
    }
  }
  log_line("ZQAUT", path + " " + std::string(why) + "; set aside for the administrator as " + target);
  return target;
}

}  // namespace zq::terminal
