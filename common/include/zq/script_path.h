// What a path must be to stand in the client's script. A put, get or rm
// line carries its paths in 40-character fields, separated by a space and
// never quoted (docs/transfer.md), so a path that is longer, holds a space,
// a double quote or a control character would be cut or would break the
// line: the library refuses such a line rather than write it, and the
// installation's settings refuse a folder that would lead to one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zq {

inline constexpr std::size_t kScriptPathWidth = 40;
// The widest file name that one transfer carries (the library's name field).
inline constexpr std::size_t kTransferNameWidth = 12;

// True when the character would end or garble a script line.
constexpr bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// Why `path` cannot stand in a path field of the script, as the end of a
// sentence (" is longer than the 40-character path field", " holds a
// space", ...); "" when it can.
std::string script_path_problem(std::string_view path);

}  // namespace zq
