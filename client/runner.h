// Runs a parsed script, line by line, through one SFTP session.
#pragma once

#include "client_log.h"
#include "script.h"

namespace zq::client {

// The client's exit statuses (docs/client.md).
inline constexpr int kExitAllDone = 0;       // every line succeeded
inline constexpr int kExitCommandFailed = 1; // a command failed; the lines after it did not run
inline constexpr int kExitBadScript = 2;     // the script could not be read or parsed; nothing ran

// Whether the run got to the server: not_reached when its open failed (no
// connection, a host key that does not match, a refused login).
enum class ServerContact { not_tried, reached, not_reached };

struct ScriptRun {
  int exit_status = kExitAllDone;
  ServerContact contact = ServerContact::not_tried;
};

// Carries out the commands in order and stops at the first that fails,
// whatever "option batch" says (so an rm never follows a failed get). The
// end of the script counts as "exit". Logs each command with its outcome.
ScriptRun run_script(const Script& script, const ClientLog& log);

}  // namespace zq::client
