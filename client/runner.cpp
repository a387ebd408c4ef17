#include "runner.h"

#include "sftp_session.h"
#include "watchdog.h"

namespace zq::client {

ScriptRun run_script(const Script& script, const ClientLog& log) {
  ScriptRun run;
  Watchdog watchdog(log);
  SftpSession session(log, watchdog);
  for (size_t i = 0; i < script.commands.size(); ++i) {
    const Command& c = script.commands[i];
    Outcome outcome{true, ""};
    switch (c.kind) {
      case CommandKind::option:
        // batch: the client never asks anything and always stops at the
        // first failure; confirm: an existing local file is replaced.
        break;
      case CommandKind::open:
        outcome = session.open(c.open);
        run.contact = outcome.ok ? ServerContact::reached : ServerContact::not_reached;
        break;
      case CommandKind::put:
        outcome = session.put(c.args[0], c.args[1]);
        break;
      case CommandKind::get:
        outcome = session.get(c.args[0], c.args[1]);
        break;
      case CommandKind::rm:
        for (const auto& path : c.args) {
          outcome = session.remove(path);
          if (!outcome.ok) break;
        }
        break;
      case CommandKind::exit:
        break;
    }
    std::string head = "line " + std::to_string(c.line) + ": " + describe_command(c) + ": ";
    if (!outcome.ok) {
      log.write(head + "FAILED: " + outcome.text);
      size_t left = script.commands.size() - i - 1;
      if (left > 0)
        log.write("stopped: the " + std::to_string(left) + " command(s) after line " +
                  std::to_string(c.line) + " not run");
      session.close();
      run.exit_status = kExitCommandFailed;
      return run;
    }
    log.write(head + "ok" + (outcome.text.empty() ? "" : " (" + outcome.text + ")"));
    if (c.kind == CommandKind::exit) break;
  }
  session.close();
  return run;
}

}  // namespace zq::client
