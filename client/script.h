// The client script: its tokenizer and its parser. Pure functions over
// text; nothing here touches a file or the network.
//
// Lines end with LF (a CR before it is dropped). Spaces and tabs separate
// tokens; a double quote toggles quoting anywhere in a token, two double
// quotes are one literal double quote (inside quotes or not), a quote left
// open runs to the end of the line; a backslash is an ordinary character.
// A line whose first character is '#' or ';' is a comment; blank lines are
// skipped. Commands and switch names are case-insensitive.
//
// Commands:
//   option batch on|off|abort|continue     (accepted; see docs/client.md)
//   option confirm on|off
//   open sftp://[user[:password]@]host[:port][/] -hostkey=FP[;FP...]
//        [-username=U] [-password=P] [-timeout=SECONDS]
//   put LOCAL REMOTE          get REMOTE LOCAL          rm REMOTE...
//   exit
// A REMOTE ending in "/" (put) or a LOCAL ending in "\" or "/" (get) names a
// folder: the source's own name is added to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fingerprint.h"
#include "sftp_url.h"

namespace zq::client {

inline constexpr int kDefaultTimeoutSeconds = 15;

enum class CommandKind { option, open, put, get, rm, exit };

struct OpenCommand {
  SftpUrl url;                   // user and password already taken from switches
  std::vector<Fingerprint> host_keys;
  std::string host_key_text;     // the -hostkey value as written, for the log
  int timeout_seconds = kDefaultTimeoutSeconds;
};

struct Command {
  CommandKind kind = CommandKind::exit;
  int line = 0;                    // 1-based line in the script
  std::vector<std::string> args;   // option: name, value; put/get: source, target; rm: paths
  OpenCommand open;                // open only
};

struct Script {
  std::vector<Command> commands;
  // Empty when every line parsed; otherwise the first bad line and why.
  std::string error;
  int error_line = 0;
  bool ok() const { return error.empty(); }
};

// Splits one line into tokens (quotes removed as described above).
std::vector<std::string> tokenize(std::string_view line);

// Parses the whole script text. A script with any bad line gives no
// commands at all, only the error: nothing of it runs.
Script parse_script(std::string_view text);

// The command as the log shows it: the password is never part of it.
std::string describe_command(const Command& command);

}  // namespace zq::client
