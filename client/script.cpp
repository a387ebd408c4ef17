#include "script.h"

#include <algorithm>

namespace zq::client {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

struct LineParser {
  int line = 0;
  std::string error;

  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

  // put, get and rm take plain paths: no switches, no file masks.
  bool plain_paths(const std::string& verb, const std::vector<std::string>& paths) {
    for (const auto& p : paths) {
      if (p.empty()) return fail(verb + ": an empty path");
      if (p.front() == '-') return fail(verb + ": switch \"" + p + "\" is not supported");
      if (p.find_first_of("*?") != std::string::npos)
        return fail(verb + ": file masks are not supported (\"" + p + "\")");
    }
    return true;
  }

  bool option(const std::vector<std::string>& args, Command* cmd) {
    if (args.size() != 2) return fail("option: expected a name and a value");
    std::string name = lower(args[0]), value = lower(args[1]);
    if (name == "batch") {
      if (value != "on" && value != "off" && value != "abort" && value != "continue")
        return fail("option batch: expected on, off, abort or continue, not \"" + args[1] + "\"");
    } else if (name == "confirm") {
      if (value != "on" && value != "off")
        return fail("option confirm: expected on or off, not \"" + args[1] + "\"");
    } else {
      return fail("option: \"" + args[0] + "\" is not supported");
    }
    cmd->args = {name, value};
    return true;
  }

  bool open(const std::vector<std::string>& args, Command* cmd) {
    if (args.empty()) return fail("open: expected a session URL");
    std::string why;
    auto url = parse_sftp_url(args[0], &why);
    if (!url) return fail("open: " + why);
    OpenCommand& open = cmd->open;
    open.url = *url;
    bool have_host_key = false;
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      size_t eq = a.find('=');
      if (a.empty() || a.front() != '-' || eq == std::string::npos)
        return fail("open: unexpected \"" + a + "\" (switches are -name=value)");
      std::string name = lower(a.substr(1, eq - 1));
      std::string value = a.substr(eq + 1);
      if (name == "hostkey") {
        if (!parse_fingerprints(value, &open.host_keys, &why)) return fail("open: " + why);
        open.host_key_text = value;
        have_host_key = true;
      } else if (name == "username") {
        open.url.user = value;
      } else if (name == "password") {
        open.url.password = value;
      } else if (name == "timeout") {
        int n = 0;
        if (value.empty() || value.size() > 5 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            (n = std::stoi(value)) < 1 || n > 86400)
          return fail("open: -timeout takes whole seconds from 1 to 86400, not \"" + value + "\"");
        open.timeout_seconds = n;
      } else {
        return fail("open: switch -" + name + " is not supported");
      }
    }
    if (!have_host_key)
      return fail("open: -hostkey is required: the server's key must be checked");
    if (open.url.user.empty()) return fail("open: no user name (-username= or in the URL)");
    if (!open.url.password) return fail("open: no password (-password= or in the URL)");
    return true;
  }

  bool parse(std::string_view text, Command* cmd) {
    auto tokens = tokenize(text);
    std::string verb = lower(tokens[0]);
    std::vector<std::string> args(tokens.begin() + 1, tokens.end());
    cmd->line = line;
    if (verb == "option") {
      cmd->kind = CommandKind::option;
      return option(args, cmd);
    }
    if (verb == "open") {
      cmd->kind = CommandKind::open;
      return open(args, cmd);
    }
    if (verb == "put" || verb == "get") {
      cmd->kind = verb == "put" ? CommandKind::put : CommandKind::get;
      if (args.size() != 2) return fail(verb + ": expected a source and a target");
      cmd->args = args;
      return plain_paths(verb, args);
    }
    if (verb == "rm") {
      cmd->kind = CommandKind::rm;
      if (args.empty()) return fail("rm: expected a remote path");
      cmd->args = args;
      return plain_paths(verb, args);
    }
    if (verb == "exit") {
      cmd->kind = CommandKind::exit;
      if (!args.empty()) return fail("exit: takes nothing after it");
      return true;
    }
    return fail("unknown command \"" + tokens[0] + "\"");
  }
};

}  // namespace

std::vector<std::string> tokenize(std::string_view line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string token;
    bool quoting = false;
    while (i < line.size()) {
      char c = line[i];
      if (!quoting && (c == ' ' || c == '\t')) break;
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        token.push_back('"');
        i += 2;
      } else if (c == '"') {
        quoting = !quoting;
        ++i;
      } else {
        token.push_back(c);
        ++i;
      }
    }
    tokens.push_back(token);
  }
  return tokens;
}

Script parse_script(std::string_view text) {
  Script script;
  LineParser parser;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    ++parser.line;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\0') != std::string_view::npos) {
      script.error = "a NUL character in the line";
      script.error_line = parser.line;
      script.commands.clear();
      return script;
    }
    if (blank(line) || line.front() == '#' || line.front() == ';') continue;
    Command cmd;
    if (!parser.parse(line, &cmd)) {
      script.error = parser.error;
      script.error_line = parser.line;
      script.commands.clear();
      return script;
    }
    script.commands.push_back(std::move(cmd));
  }
  return script;
}

std::string describe_command(const Command& command) {
  auto joined = [&](std::string verb) {
    for (const auto& a : command.args) verb += " " + a;
    return verb;
  };
  switch (command.kind) {
    case CommandKind::option:
      return joined("option");
    case CommandKind::open:
      return "open " + url_for_log(command.open.url) + " -hostkey=\"" +
             command.open.host_key_text + "\" -username=" + command.open.url.user +
             " -timeout=" + std::to_string(command.open.timeout_seconds);
    case CommandKind::put:
      return joined("put");
    case CommandKind::get:
      return joined("get");
    case CommandKind::rm:
      return joined("rm");
    case CommandKind::exit:
      return "exit";
  }
  return "?";
}

}  // namespace zq::client
