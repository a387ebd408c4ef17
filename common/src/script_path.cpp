/*
 * Tells why a path cannot stand in the client's script, as a phrase to append to its name, or
 * empty if it can.
 */
#include "zq/script_path.h"

namespace zq {

std::string script_path_problem(std::string_view path) {
  if (path.size() > kScriptPathWidth) return " is longer than the 40-character path field";
  if (path.find(' ') != std::string_view::npos) return " holds a space";
  if (path.find('"') != std::string_view::npos) return " holds a double quote";
  for (char c : path)
    if (is_control(c)) return " holds a control character";
  return "";
}

}  // namespace zq
