/*
 * Turns an installation's INI file into a Settings value, starting from built-in defaults and
 * overriding only what the file names. load_settings opens the file, checks its kind, permissions,
 * owner and folder, reads the text and hands it to the inih parser, which pulls lines through
 * next_line and passes each entry to on_entry. That callback stores values through the member
 * lookups into the Parse it shares with load_settings, and keep_script_paths_usable then puts
 * defaults back for paths the script cannot hold. A refusal at any stage drops what was parsed and
 * returns defaults with a problem text and a reason.
 */
#include "zq/settings.h"

#include <ini.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "zq/drive_path.h"
#include "zq/error_report.h"
#include "zq/folder_join.h"
#include "zq/platform.h"
#include "zq/script_path.h"

namespace zq {
namespace {

// A settings file is a few dozen short lines; anything this big is not one.
constexpr std::size_t kMaxBytes = 1 << 20;

// Travels through the parser's untyped user pointer: the settings being filled, and the file's
// name for log lines.
struct Parse {
  Settings settings;
  std::string file;
};

// Matches the whole name, case included, and returns a pointer into `p` for the caller to assign
// through; null means an unknown key. work_folders is a list, so on_entry deals with it before
// coming here.
std::string* path_member(PathSettings& p, std::string_view name) {
  struct Entry {
    const char* name;
    std::string PathSettings::*member;
  };
  static constexpr Entry kPaths[] = {
      {"install_folder", &PathSettings::install_folder},
      {"prg_folder", &PathSettings::prg_folder},
      {"terminal_screen_set", &PathSettings::terminal_screen_set},
      {"terminal_settings_file", &PathSettings::terminal_settings_file},
      {"state_file", &PathSettings::state_file},
      {"transfer_library", &PathSettings::transfer_library},
      {"extension_module_path", &PathSettings::extension_module_path},
      {"work_file_path", &PathSettings::work_file_path},
      {"tables_folder", &PathSettings::tables_folder},
      {"outbox_folder", &PathSettings::outbox_folder},
      {"inbox_folder", &PathSettings::inbox_folder},
      {"download_folder", &PathSettings::download_folder},
      {"receipts_folder", &PathSettings::receipts_folder},
      {"script_file", &PathSettings::script_file},
      {"client_program", &PathSettings::client_program},
      {"stamp_file", &PathSettings::stamp_file},
      {"screen_set_name", &PathSettings::screen_set_name},
      {"pdf_program", &PathSettings::pdf_program},
  };
  for (const Entry& e : kPaths)
    if (name == e.name) return &(p.*(e.member));
  return nullptr;
}

// The fields are optional so that a setting not given can be told from one that was; on_entry
// resets the field when the value is empty.
std::optional<std::string>* server_member(ServerSettings& s, std::string_view name) {
  if (name == "sftp_server_address") return &s.sftp_server_address;
  if (name == "sftp_user_name") return &s.sftp_user_name;
  if (name == "sftp_password") return &s.sftp_password;
  if (name == "sftp_host_key") return &s.sftp_host_key;
  if (name == "remote_home_folder") return &s.remote_home_folder;
  return nullptr;
}

std::uint64_t* limit_member(TextLimits& l, std::string_view name) {
  if (name == "cad_text_limit") return &l.cad_text_limit;
  if (name == "amb_text_limit") return &l.amb_text_limit;
  if (name == "tus_text_limit") return &l.tus_text_limit;
  if (name == "txa_text_limit") return &l.txa_text_limit;
  return nullptr;
}

// A count of bytes: decimal digits only, at most 18 of them.
bool parse_bytes(std::string_view text, std::uint64_t& out) {
  // 18 digits stay below 10^18, far under the 64-bit limit of about 1.8 * 10^19, so the sum below
  // cannot overflow.
  if (text.empty() || text.size() > 18) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Set only when each character has passed, so for `64M` the caller's default survives untouched.
  out = v;
  return true;
}

// The folder of a host path.
std::string folder_of(const std::string& host) {
  const auto slash = host.rfind('/');
  // A bare file name lies in the current folder. For `/ZQ.INI` the slash at 0 is itself the
  // folder, where substr(0, 0) would give an empty name.
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Cuts at commas and drops items that are empty after trimming, so `A, B ,,C` gives three. An
// empty value gives an empty list, which then replaces the default one.
std::vector<std::string> split_list(std::string_view value) {
  std::vector<std::string> out;
  while (true) {
    const auto comma = value.find(',');
    // With no comma left, `comma` is npos and substr takes all that remains, so the last item is
    // stored before the loop ends.
    const std::string_view item = trim(value.substr(0, comma));
    if (!item.empty()) out.emplace_back(item);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return out;
}

// Runs once for each entry the parser finds. It returns 1 even for unknown names and bad limits,
// because inih takes 0 as an error and the whole file would then be refused as malformed.
int on_entry(void* user, const char* section, const char* name, const char* value) {
  auto* parse = static_cast<Parse*>(user);
  const std::string_view sec(section), key(name);
  // inih can be built to pass null for a name without a value, and a string_view must not be made
  // from null.
  std::string_view val(value ? value : "");
  if (sec == "paths") {
    if (key == "work_folders") {
      parse->settings.paths.work_folders = split_list(val);
      return 1;
    }
    // An empty path is stored as empty, while under [server] it counts as missing.
    if (std::string* member = path_member(parse->settings.paths, key)) {
      member->assign(val);
      return 1;
    }
  } else if (sec == "limits") {
    if (std::uint64_t* member = limit_member(parse->settings.limits, key)) {
      if (!parse_bytes(val, *member))
        log_line("settings", parse->file + ": [limits] " + std::string(key) +
                                 " is not a number of bytes; its default is kept");
      return 1;
    }
  } else if (sec == "server") {
    if (auto* member = server_member(parse->settings.server, key)) {
      // An empty value counts as a missing setting.
      if (val.empty())
        member->reset();
      else
        *member = std::string(val);
      return 1;
    }
  }
  // Values are never logged: a misplaced password must not reach the log.
  log_line("settings", parse->file + ": unknown setting [" + std::string(sec) + "] " +
                           std::string(key) + " ignored");
  return 1;
}

// The folders whose files the client's script names, and the file it
// fetches the stamp into. One that the script could not name (with the
// widest name of a transfer after a folder) would have the terminal write
// where the library cannot send from: it is refused as a bad limit is,
// logged (without its value) and its default kept, so that terminal and
// library still agree.
void keep_script_paths_usable(Parse& parse) {
  struct Entry {
    const char* name;
    std::string PathSettings::*member;
    bool folder;
  };
  static constexpr Entry kScripted[] = {
      {"outbox_folder", &PathSettings::outbox_folder, true},
      {"inbox_folder", &PathSettings::inbox_folder, true},
      {"download_folder", &PathSettings::download_folder, true},
      {"stamp_file", &PathSettings::stamp_file, false},
  };
  static const PathSettings kDefaults;
  const std::string widest_name(kTransferNameWidth, 'X');
  for (const Entry& e : kScripted) {
    std::string& value = parse.settings.paths.*(e.member);
    // A folder is judged with the widest name joined on: 28 characters with their separator plus
    // 12 give 40 and pass, 29 plus 12 give 41 and fail. A plain file path is measured as it
    // stands.
    const std::string problem =
        script_path_problem(e.folder ? in_folder(value, widest_name) : value);
    if (problem.empty()) continue;
    log_line("settings", parse.file + ": [paths] " + e.name +
                             (e.folder ? " with a file name of " + std::to_string(kTransferNameWidth) +
                                             " characters after it"
                                       : std::string()) +
                             problem + " of the client's script; its default is kept");
    value = kDefaults.*(e.member);
  }
}

// The parser's line reader over the file's text, as fgets reads a file:
// up to `size` - 1 bytes, to and with the next line end.
char* next_line(char* line, int size, void* stream) {
  // `stream` is the view `rest` in load_settings; shortening it is what moves the reading
  // position.
  auto* rest = static_cast<std::string_view*>(stream);
  // Null tells the parser that the text has ended. A size under 2 has no room for a byte beside
  // the terminator.
  if (rest->empty() || size < 2) return nullptr;
  // A line longer than the buffer comes in pieces: with size 200, a line of 300 bytes gives 199
  // and then 101.
  std::size_t n = std::min(rest->size(), static_cast<std::size_t>(size - 1));
  if (const auto nl = rest->substr(0, n).find('\n'); nl != std::string_view::npos) n = nl + 1;
  rest->copy(line, n);
  line[n] = '\0';
  rest->remove_prefix(n);
  return line;
}

// Builds a fresh Settings, so that nothing read before the refusal gets into the result.
Settings refused(const std::string& file, SettingsRefusal why, std::string problem, bool log) {
  Settings s;
  s.problem = std::move(problem);
  s.refusal = why;
  if (log) log_line("settings", file + ": " + s.problem + "; built-in defaults used");
  return s;
}

}  // namespace

std::string refusal_message(SettingsRefusal refusal) {
  switch (refusal) {
    case SettingsRefusal::none:
    case SettingsRefusal::missing: return "";
    case SettingsRefusal::unreadable: return "ZQ.INI recusado: o arquivo não pode ser lido";
    case SettingsRefusal::open_to_others:
      return "ZQ.INI recusado: outros usuários podem ler o arquivo (deve ser 0600)";
    case SettingsRefusal::foreign_owner:
      return "ZQ.INI recusado: o arquivo não pertence ao usuário deste terminal";
    case SettingsRefusal::folder_writable:
      return "ZQ.INI recusado: a pasta PRG pode ser alterada por outros usuários";
    case SettingsRefusal::malformed: return "ZQ.INI recusado: há uma linha inválida no arquivo";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

Settings load_settings(const std::string& installation_file) {
  try {
    platform::File file;
    if (platform::Errno err = file.open(installation_file, platform::Access::read)) {
      // ENOTDIR means that a part of the path before the last is not a folder, so the file cannot
      // exist there either.
      if (err == ENOENT || err == ENOTDIR)
        return refused(installation_file, SettingsRefusal::missing, "missing", false);
      return refused(installation_file, SettingsRefusal::unreadable,
                     "cannot be read (" + platform::describe(err) + ")", true);
    }
    platform::FileInfo info;
    if (file.info(&info) != 0 || info.kind != platform::FileKind::regular)
      return refused(installation_file, SettingsRefusal::unreadable, "not a regular file", true);
    // The file holds the SFTP password: it must be the owner's alone, that
    // owner the user who runs the system, and its folder closed to others
    // (anyone who may write there may put another file in its place).
    if (info.permissions & 066) {
      // 066 picks the read and write bits of group and others: 0640 leaves 040 and is refused,
      // 0600 leaves 0.
      return refused(installation_file, SettingsRefusal::open_to_others,
                     "readable or writable by group or others (must be 0600); the file is refused",
                     true);
    }
    if (!info.owned_by_user) {
      return refused(installation_file, SettingsRefusal::foreign_owner,
                     "not owned by the user running this program; the file is refused", true);
    }
    // folder_of looks for '/', so the drive form of the path has to become a host path first.
    const std::string folder = folder_of(host_path(installation_file));
    platform::FileInfo folder_info;
    if (platform::file_info(folder, &folder_info) != 0 ||
        folder_info.kind != platform::FileKind::folder || (folder_info.permissions & 022)) {
      // A folder that cannot be examined is refused like a writable one. 022 takes only write
      // bits: 0755 passes, 0775 leaves 020.
      return refused(installation_file, SettingsRefusal::folder_writable,
                     "its folder " + folder +
                         " can be written by group or others; the file is refused",
                     true);
    }
    std::string text;
    if (file.read_to_end(&text, kMaxBytes) != 0)
      return refused(installation_file, SettingsRefusal::unreadable, "cannot be read", true);
    (void)file.close();
    Parse parse;
    parse.file = installation_file;
    // next_line shortens this view in place; its bytes belong to `text`, which must stay unchanged
    // until the parse is over.
    std::string_view rest = text;
    const int rc = ini_parse_stream(next_line, &rest, on_entry, &parse);
    if (rc != 0) {
      // inih returns the number of the first bad line, or a negative value when it fails for
      // another reason such as memory.
      return refused(installation_file,
                     rc > 0 ? SettingsRefusal::malformed : SettingsRefusal::unreadable,
                     rc > 0 ? "malformed at line " + std::to_string(rc) : std::string("cannot be read"),
                     true);
    }
    // Done after the whole parse, so that a path given twice is judged by the value that finally
    // stands.
    keep_script_paths_usable(parse);
    return parse.settings;
  } catch (...) {
    // An exception, such as a failed allocation, also ends as a refusal with defaults, though
    // without a log line.
    Settings s;
    s.problem = "cannot be read";
    s.refusal = SettingsRefusal::unreadable;
    return s;
  }
}

}  // namespace zq
