/*
 * Maps the system's drive paths to paths of the host. host_path() sorts a path into host, drive or
 * relative form, and asks drive_root() for the folder that stands for a drive. The environment is
 * read at each call, so a changed variable takes effect at once.
 */
#include "zq/drive_path.h"

#include <cstdlib>
#include <string>

#include "zq/platform.h"

namespace zq {
namespace {

constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string slashes(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string without_trailing_slashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string drive_root(char letter) {
  const char l = upper(letter);
  const std::string var = std::string("ZQ_DRIVE_") + l;
  std::string root = env_or_empty(var.c_str());
  // An empty variable counts as unset and falls through to the data folder.
  if (!root.empty()) return without_trailing_slashes(root);
  // XDG says a relative XDG_DATA_HOME is to be ignored.
  std::string data = env_or_empty("XDG_DATA_HOME");
  if (data.empty() || data[0] != '/') data = platform::home_folder() + "/.local/share";
  return without_trailing_slashes(data) + "/zq/" + l;
}

std::string host_path(std::string_view system_path) {
  // Returned as it stands, backslashes included, since they are legal in host file names.
  if (!system_path.empty() && system_path[0] == '/') return std::string(system_path);
  if (system_path.size() >= 2 && is_letter(system_path[0]) && system_path[1] == ':') {
    std::string root = drive_root(system_path[0]);
    std::string rest = slashes(system_path.substr(2));
    // Otherwise "C:\ZQ" would become "//ZQ".
    if (root == "/") root.clear();  // the drive is the host's root folder
    if (rest.empty()) return root.empty() ? std::string("/") : root;
    // "C:ZQ\DTA" is taken from the drive's root; there is no current folder per drive.
    if (rest[0] != '/') rest.insert(0, 1, '/');
    return root + rest;
  }
  return slashes(system_path);
}

}  // namespace zq
