/*
 * Turns a set name into a filled SetDefinition. load_set derives the file name and base name,
 * reads the whole file and hands the text to parse_set_text, which runs the INI parser with
 * on_value as its callback. on_value stores values straight into the definition and leaves its
 * findings in a ParseState. The base name must be set before parsing, because it picks the
 * procedure table when the text names none.
 */
#include "set_definition.h"

#include <ini.h>

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "zq/drive_path.h"
#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/platform.h"
#include "zq/screen/error_codes.h"

namespace zq::screen {
namespace {

struct ParseState {
  SetDefinition* definition = nullptr;
  // Needed because table has a default: its value alone can't tell "procedures = terminal" from a
  // missing key.
  bool table_given = false;
  std::string problem;
};

std::string lower(std::string_view text) {
  std::string s(text);
  // The cast to unsigned char matters for accented bytes: std::tolower is undefined for negative
  // values other than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int on_value(void* user, const char* section, const char* name, const char* value) {
  auto& state = *static_cast<ParseState*>(user);
  // The INI parser by default goes on after a callback reports an error. Returning early keeps the
  // first problem from being overwritten by a later one.
  if (!state.problem.empty()) return 1;
  if (lower(section) != "set") return 1;  // other sections belong to no one yet
  const std::string key = lower(name);
  const std::string_view text(value);
  if (key == "pause_ms") {
    int ms = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // from_chars stops at the first character that is no digit, so "12ms" yields 12 with end at
    // the "m"; comparing end with the end of the text rejects it. A minus sign is parsed, hence
    // the test for ms < 0.
    if (ec != std::errc() || end != text.data() + text.size() || ms < 0 || ms > kMaxPauseMs) {
      state.problem = "pause_ms is not a number of milliseconds from 0 to " +
                      std::to_string(kMaxPauseMs) + ": \"" + std::string(text) + "\"";
      return 0;
    }
    state.definition->pause_ms = ms;
  } else if (key == "procedures") {
    const std::string kind = lower(text);
    if (kind == "terminal") {
      state.definition->table = ProcedureTable::terminal;
    } else if (kind == "transfer") {
      state.definition->table = ProcedureTable::transfer;
    } else {
      state.problem = "procedures must be terminal or transfer: \"" + std::string(text) + "\"";
      return 0;
    }
    state.table_given = true;
  }
  // Unknown keys in [set] also end here and are ignored.
  return 1;
}

std::string upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string_view set_base_name(std::string_view set_name) {
  // For "D:ZQAUT" the colon is at 1, so the name starts at 2. A name that ends in a separator
  // gives an empty view. The result points into the caller's characters and lives only as long as
  // they do.
  const auto p = set_name.find_last_of("\\/:");
  return p == std::string_view::npos ? set_name : set_name.substr(p + 1);
}

std::string parse_set_text(const std::string& text, SetDefinition& definition) {
  ParseState state;
  state.definition = &definition;
  const int line = ini_parse_string(text.c_str(), on_value, &state);
  // This test must come first: a 0 returned by on_value also makes line non-zero, and the general
  // message would hide the specific one.
  if (!state.problem.empty()) return "line " + std::to_string(line) + ": " + state.problem;
  if (line != 0) return "line " + std::to_string(line) + " is not an INI line";
  if (!state.table_given) {
    const std::string base = upper(definition.base_name);
    if (base == "ZQAUT") {
      definition.table = ProcedureTable::terminal;
    } else if (base == "ZQXFR") {
      definition.table = ProcedureTable::transfer;
    } else {
      return "no procedures key, and the set name \"" + definition.base_name +
             "\" implies no procedure table";
    }
  }
  return {};
}

std::uint16_t load_set(std::string_view set_name, SetDefinition& definition) {
  // Clears what an earlier load left behind, so keys missing from this file get their defaults.
  // set_name must not point into definition.
  definition = SetDefinition{};
  definition.set_name = std::string(zq::trim_right(set_name));
  definition.base_name = std::string(set_base_name(definition.set_name));
  const std::string file = definition.set_name + ".SET";
  if (definition.base_name.empty() || !zq::platform::file_exists(file)) {
    zq::log_line("screen", "set not found: " + file);
    return kSetNotFound;
  }
  std::ifstream in(zq::host_path(file), std::ios::binary);
  std::ostringstream content;
  // An empty file sets the fail bit on content, not on in, so it is parsed as a text without keys
  // and the base name decides the table.
  if (in.is_open()) content << in.rdbuf();
  if (!in.is_open() || in.bad()) {
    zq::log_line("screen", "set file cannot be read: " + file);
    return kBadSetFile;
  }
  // Values read before a bad line stay in definition, so its content counts only when 0 is
  // returned.
  const std::string problem = parse_set_text(content.str(), definition);
  if (!problem.empty()) {
    zq::log_line("screen", "set file " + file + ": " + problem);
    return kBadSetFile;
  }
  return 0;
}

}  // namespace zq::screen
