/*
 * Turns the server settings and the transfer's paths into the command file that the client reads.
 * check_server_settings yields the values for open_line, CommandLines collects the operation
 * lines, script_lines puts both between the fixed first and last lines, and write_script brings
 * the result to disk. write_script looks only at file errors, so a caller must have checked both
 * refusals before it gets there.
 */
#include "script.h"

#include <algorithm>

#include "zq/error_report.h"
#include "zq/folder_join.h"
#include "zq/line_file.h"
#include "zq/platform.h"

namespace zq::transfer {
namespace {

bool has_control(std::string_view text) { return std::any_of(text.begin(), text.end(), is_control); }

// Inside double quotes the script language reads two double quotes as one.
std::string quoted(std::string_view value) {
  // For example a"b becomes "a""b", with the outer quotes included.
  std::string out = "\"";
  for (char c : value) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

}  // namespace

CheckedServer check_server_settings(const Settings& settings) {
  const ServerSettings& s = settings.server;
  struct Item {
    const char* name;
    const std::optional<std::string>* value;
    bool unquoted;  // stands in the line without quotes: no space, no quote
  };
  // The order decides which refusal is reported when several settings are bad: the first one ends
  // the check. Values marked true are written bare, where a space would end them early; the other
  // two go through quoted().
  const Item items[] = {{"sftp_server_address", &s.sftp_server_address, true},
                        {"sftp_user_name", &s.sftp_user_name, true},
                        {"sftp_password", &s.sftp_password, false},
                        {"sftp_host_key", &s.sftp_host_key, false},
                        {"remote_home_folder", &s.remote_home_folder, true}};
  CheckedServer out;
  for (const Item& item : items) {
    const std::string name = item.name;
    if (!item.value->has_value() || (*item.value)->empty()) {
      // Refusals name the setting and never show its value, since they are meant for the log.
      out.refusal = "server setting " + name + " is missing";
      if (!settings.problem.empty()) out.refusal += " (" + settings.problem + ")";
      return out;
    }
    const std::string& v = **item.value;
    if (has_control(v)) {
      out.refusal = "server setting " + name + " holds a control character or line break";
      return out;
    }
    if (item.unquoted && v.find(' ') != std::string::npos) {
      out.refusal = "server setting " + name + " holds a space";
      return out;
    }
    if (item.unquoted && v.find('"') != std::string::npos) {
      out.refusal = "server setting " + name + " holds a double quote";
      return out;
    }
  }
  // Each of the five passed the has_value test in the loop, so none of these dereferences meets an
  // empty optional.
  out.values = ServerValues{*s.sftp_server_address, *s.sftp_user_name, *s.sftp_password,
                            *s.sftp_host_key, *s.remote_home_folder};
  return out;
}

std::string open_line(const ServerValues& server) {
  return "open sftp://" + server.address + "/ -hostkey=" + quoted(server.host_key) +
         " -username=" + server.user + " -password=" + quoted(server.password);
}

std::optional<std::string> CommandLines::field(PathParts parts) {
  const std::string value = in_folder(parts.folder, parts.name);
  const std::string why = script_path_problem(value);
  if (why.empty()) return value;
  if (refusal_.empty()) {
    // Control characters are shown as '?', so a path with a line break still gives a one-line
    // reason.
    std::string shown = value;
    std::replace_if(shown.begin(), shown.end(), is_control, '?');
    refusal_ = "path \"" + shown + "\"" + why;
  }
  return std::nullopt;
}

void CommandLines::add(std::string_view verb, PathParts first, const PathParts* second) {
  // Without a second path b holds an empty string, not nullopt, so that rm is not taken for
  // refused. A refused path drops its own line only and later good lines are still added, so
  // lines() may be used only while refused() is false.
  auto a = field(first);
  auto b = second ? field(*second) : std::optional<std::string>(std::string());
  if (!a || !b) return;
  std::string line(verb);
  line += *a;
  if (second) line += ' ' + *b;
  lines_.push_back(std::move(line));
}

std::vector<std::string> script_lines(const ServerValues& server,
                                      const std::vector<std::string>& operation_lines) {
  std::vector<std::string> lines = {"option batch on", "option confirm off", open_line(server)};
  lines.insert(lines.end(), operation_lines.begin(), operation_lines.end());
  lines.emplace_back("exit");
  return lines;
}

bool write_script(const PathSettings& paths, const ServerValues& server,
                  const std::vector<std::string>& operation_lines) {
  const std::string& final_path = paths.script_file;
  const std::string temp_path = final_path + ".new";
  // A temporary file left by an earlier, interrupted write is replaced; it
  // must be created anew so that it gets the owner-only mode.
  (void)platform::delete_file(temp_path);

  LineWriter writer(temp_path);
  bool good = true;
  FileStatus status = writer.open(0600);
  if (status.is_serious()) {
    report_file_error("script_file", temp_path, status);
    return false;
  }
  for (const auto& line : script_lines(server, operation_lines)) {
    // The first failed write ends the loop but not the function: the file must still be closed and
    // then deleted.
    status = writer.write(line);
    if (status.is_serious()) {
      report_file_error("script_file", temp_path, status);
      good = false;
      break;
    }
  }
  // Closing can bring up a write error that was held back until then, so its status counts as much
  // as that of each write.
  status = writer.close();
  if (status.is_serious()) {
    report_file_error("script_file", temp_path, status);
    good = false;
  }
  // Done before the rename, so the file with the password never stands under its final name with a
  // wider mode.
  if (good && platform::make_owner_only(temp_path) != 0) {
    log_line(kLogSource, "cannot make " + temp_path + " owner-only; the script is not used");
    good = false;
  }
  if (good && platform::rename_file(temp_path, final_path) != 0) {
    log_line(kLogSource, "cannot rename " + temp_path + " to " + final_path);
    good = false;
  }
  // On failure the temporary file goes, so that no copy of the password is left beside the script.
  if (!good) (void)platform::delete_file(temp_path);
  return good;
}

}  // namespace zq::transfer
