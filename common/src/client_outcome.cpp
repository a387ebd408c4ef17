/*
 * Keeps the outcome of a client run in a small text file of "key=value" lines: running, started,
 * server and exit. The writer fills a temporary file and renames it into place, and the reader
 * takes whatever keys it finds. The other functions build the file names and turn process ids and
 * start marks from or into text.
 */
#include "zq/client_outcome.h"

#include <array>

#include "zq/folder_join.h"
#include "zq/line_file.h"
#include "zq/platform.h"

namespace zq {
namespace {

constexpr std::size_t kLineWidth = 64;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string client_outcome_path(std::string_view prg_folder, std::string_view verb,
                                std::string_view local_path) {
  // Either kind of slash ends the folder part: "put" with "C:\ZQ\TX\0012.REQ" gives the name
  // "ZQXCL.put.0012.REQ".
  const auto cut = local_path.find_last_of("\\/");
  const std::string_view name = cut == std::string_view::npos ? local_path : local_path.substr(cut + 1);
  return in_folder(prg_folder, "ZQXCL." + std::string(verb) + "." + std::string(name));
}

std::string part_file_path(std::string_view local_path, long pid) {
  return std::string(local_path) + kPartFileTag + std::to_string(pid);
}

long process_id_of(std::string_view text) {
  // Nine digits at most keep the value within a 32-bit long. 0 means that the text is no process
  // id.
  if (text.empty() || text.size() > 9) return 0;
  long pid = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

std::string start_mark_text(long pid) {
  const std::uint64_t mark = platform::process_start_mark(pid);
  return mark == 0 ? std::string() : std::to_string(mark);
}

ClientOutcome read_client_outcome(std::string_view path) {
  ClientOutcome out;
  LineReader in{std::string(path), kLineWidth};
  if (!in.open().is_ok()) return out;
  std::array<char, kLineWidth> line{};
  while (in.read(line).is_ok()) {
    const std::string_view text = trimmed({line.data(), line.size()});
    const auto eq = text.find('=');
    // Lines without "=" are skipped. The split is at the first "=", so a value may hold more of
    // them; when a key repeats, the last one counts.
    if (eq == std::string_view::npos) continue;
    const std::string_view key = text.substr(0, eq);
    const std::string value(text.substr(eq + 1));
    if (key == "running") out.running = value;
    else if (key == "started") out.started = value;
    else if (key == "server") out.server = value;
    else if (key == "exit") out.exit = value;
  }
  (void)in.close();
  return out;
}

bool write_client_outcome(std::string_view path, const ClientOutcome& outcome) {
  // Each writer its own temporary name: overlapping clients must not write
  // into one another's file before the rename.
  const std::string temp = std::string(path) + ".tmp" + std::to_string(platform::process_id());
  LineWriter out(temp);
  bool good = out.open().is_ok();
  for (const std::string& line : {"running=" + outcome.running, "started=" + outcome.started,
                                 "server=" + outcome.server, "exit=" + outcome.exit})
    good = good && out.write(line).is_ok();
  // The close comes first in the expression so that it runs even after a failed write, and its own
  // failure counts too.
  good = out.close().is_ok() && good;
  // Only a completely written file is renamed, so a failure before this leaves the earlier outcome
  // in place.
  if (good && platform::rename_file(temp, path) == 0) return true;
  (void)platform::delete_file(temp);
  return false;
}

}  // namespace zq
