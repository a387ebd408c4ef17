// A screen set's definition file: the set name plus ".SET", an INI file
// holding the set's tunables in its [set] section:
//
//   [set]
//   pause_ms = 1000        ; the length of "CONTA-TEMPO", 0 to 3600000
//   procedures = terminal  ; optional: terminal | transfer
//
// Without `procedures` the table follows from the set's base name: "ZQAUT"
// has the terminal's procedures, "ZQXFR" the transfer library's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "procedures.h"

namespace zq::screen {

inline constexpr int kDefaultPauseMs = 1000;
inline constexpr int kMaxPauseMs = 3600000;

struct SetDefinition {
  std::string set_name;   // as given in the request, trailing spaces removed
  std::string base_name;  // without folder and extension: "ZQAUT"
  int pause_ms = kDefaultPauseMs;
  ProcedureTable table = ProcedureTable::terminal;
};

// The base name of a set name: what follows the last "\", "/" or ":".
std::string_view set_base_name(std::string_view set_name);

// Reads the definition of the set `set_name` (trailing spaces ignored).
// Returns 0 with `definition` filled, kSetNotFound when the file is absent,
// kBadSetFile when it cannot be read or is malformed (with a log line).
std::uint16_t load_set(std::string_view set_name, SetDefinition& definition);

// Parses the text of a definition file; an empty string when it is good,
// otherwise what is wrong with it.
std::string parse_set_text(const std::string& text, SetDefinition& definition);

}  // namespace zq::screen
