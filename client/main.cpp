// ZQXCL: the scripted SFTP client. Takes no arguments: reads the script
// file of the installation's settings ("C:\ZQ\PRG\SFTP.TXT" by default),
// carries it out and ends. Shows nothing and asks nothing; everything it
// does goes to "ZQXCL.LOG" in the PRG folder. Exit statuses in runner.h.
#include <cerrno>
#include <string>

#include "client_log.h"
#include "runner.h"
#include "script.h"
#include "ssh_error.h"
#include "zq/client_outcome.h"
#include "zq/drive_path.h"
#include "zq/error_report.h"
#include "zq/folder_join.h"
#include "zq/platform.h"
#include "zq/settings.h"

namespace {

// A script is a handful of short lines; anything this big is not one.
constexpr size_t kMaxScriptBytes = 1 << 20;

bool read_whole(const std::string& host, std::string* text, std::string* error) {
  zq::platform::File file;
  zq::platform::Errno err = file.open(host, zq::platform::Access::read);
  if (err == 0) err = file.read_to_end(text, kMaxScriptBytes);
  if (err == EFBIG)
    *error = "larger than " + std::to_string(kMaxScriptBytes) + " bytes";
  else if (err != 0)
    *error = zq::platform::describe(err);
  return err == 0;
}

// The outcome file of the script's first put or get (zq/client_outcome.h);
// "" when the script moves no file.
std::string outcome_path(const std::string& prg, const zq::client::Script& script) {
  using zq::client::CommandKind;
  for (const auto& c : script.commands) {
    if (c.kind == CommandKind::put) return zq::client_outcome_path(prg, "PUT", c.args[0]);
    if (c.kind == CommandKind::get) return zq::client_outcome_path(prg, "GET", c.args[1]);
  }
  return "";
}

}  // namespace

int main(int argc, char** /*argv*/) {
  using namespace zq::client;
  // A connection that the peer or the watchdog closed must give an error,
  // not end the process.
  zq::platform::ignore_broken_pipe();
  // The installation file and the script hold the password: no core dump
  // of this process may carry it, so the guard comes before either is read.
  const zq::platform::Errno core_guard = zq::platform::forbid_core_dumps();

  zq::Settings settings = zq::load_settings();
  const std::string& prg = settings.paths.prg_folder;
  zq::set_log_folder(prg);
  ClientLog log(zq::host_path(zq::in_folder(prg, "ZQXCL.LOG")));

  const std::string& script_file = settings.paths.script_file;
  log.write("start: script " + script_file);
  if (core_guard != 0)
    log.write("core dumps could not be switched off: " + zq::platform::describe(core_guard));
  if (argc > 1) log.write("arguments ignored: the script file says what to do");
  std::string text, error;
  if (!read_whole(zq::host_path(script_file), &text, &error)) {
    log.write("script " + script_file + " unreadable: " + error + "; nothing done (exit 2)");
    return kExitBadScript;
  }
  Script script = parse_script(text);
  if (!script.ok()) {
    log.write("script " + script_file + " line " + std::to_string(script.error_line) + ": " +
              script.error + "; nothing done (exit 2)");
    return kExitBadScript;
  }
  // The library reads what this run found in the outcome file: the start
  // first (so a client still running can be seen), then the end.
  const std::string outcome_file = outcome_path(prg, script);
  const std::string pid = std::to_string(zq::platform::process_id());
  if (!outcome_file.empty()) {
    zq::ClientOutcome outcome = zq::read_client_outcome(outcome_file);
    outcome.running = pid;
    outcome.started = zq::start_mark_text(zq::platform::process_id());
    if (!zq::write_client_outcome(outcome_file, outcome))
      log.write("cannot write the outcome file " + outcome_file);
  }
  const ScriptRun run = run_script(script, log);
  if (!outcome_file.empty()) {
    zq::ClientOutcome outcome = zq::read_client_outcome(outcome_file);
    if (outcome.running == pid) {
      outcome.running.clear();
      outcome.started.clear();
    }
    if (run.contact != ServerContact::not_tried)
      outcome.server = run.contact == ServerContact::reached ? "yes" : "no";
    outcome.exit = std::to_string(run.exit_status);
    if (!zq::write_client_outcome(outcome_file, outcome))
      log.write("cannot write the outcome file " + outcome_file);
  }
  log.write("end: exit status " + std::to_string(run.exit_status));
  return run.exit_status;
}
