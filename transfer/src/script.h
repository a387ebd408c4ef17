// The client script: the file script_file that every transfer writes and
// the client reads (docs/transfer.md has the exact lines).
//
// - three header lines: "option batch on", "option confirm off" and the
//   open line built from the five server settings;
// - the operation lines (put, get, rm), built from two 40-character path
//   fields, a folder and a name put one after the other;
// - "exit".
// Lines end with CR LF and carry no trailing spaces. The script is written
// owner-only (0600) under a temporary name and renamed over script_file, so
// a client still reading the previous script never reads half a new one.
//
// Settings that would break or silently change a line are refused rather
// than written: a missing server setting, a control character or line break
// in any of them, a space or double quote in the address, the user name or
// a folder, and a folder and name that the 40-character path field would
// cut. A double quote inside the password or the host key is written
// doubled, as the script language escapes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zq/script_path.h"
#include "zq/settings.h"

namespace zq::transfer {

inline constexpr std::size_t kPathWidth = kScriptPathWidth;  // first_path, second_path
inline constexpr std::size_t kCommandWidth = 256;   // the client command line
inline constexpr std::string_view kLogSource = "ZQXFR";

// The five server settings, present and fit for a script line.
struct ServerValues {
  std::string address;
  std::string user;
  std::string password;
  std::string host_key;
  std::string home;  // remote_home_folder
};

// The server settings of the installation, or why they are refused (a text
// for the log that never holds the password or the host key).
struct CheckedServer {
  std::optional<ServerValues> values;
  std::string refusal;
};
CheckedServer check_server_settings(const Settings& settings);

// The open line, exactly as the header carries it.
std::string open_line(const ServerValues& server);

// One path field: a folder and the name put directly after it.
struct PathParts {
  std::string_view folder;
  std::string_view name;
};

// The operation lines of one script. A path that its field would cut, or
// that holds a space, a control character or a double quote, refuses the
// whole set of lines (the first reason is kept).
class CommandLines {
 public:
  void put(PathParts first, PathParts second) { add("put ", first, &second); }
  void get(PathParts first, PathParts second) { add("get ", first, &second); }
  void rm(PathParts first) { add("rm ", first, nullptr); }

  bool refused() const { return !refusal_.empty(); }
  const std::string& refusal() const { return refusal_; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  void add(std::string_view verb, PathParts first, const PathParts* second);
  std::optional<std::string> field(PathParts parts);

  std::vector<std::string> lines_;
  std::string refusal_;
};

// The lines of a whole script: header, `operation_lines`, "exit".
std::vector<std::string> script_lines(const ServerValues& server,
                                      const std::vector<std::string>& operation_lines);

// Writes script_file. True when the new script is in place; false after a
// file error (reported through the common file-error report), when the
// previous script is left as it was and no client may be started for it.
bool write_script(const PathSettings& paths, const ServerValues& server,
                  const std::vector<std::string>& operation_lines);

}  // namespace zq::transfer
