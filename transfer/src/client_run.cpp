#include "client_run.h"

#include <string>

#include "zq/client_outcome.h"
#include "zq/drive_path.h"
#include "zq/error_report.h"
#include "zq/platform.h"

namespace zq::transfer {

Reply run_client(const PathSettings& paths) {
  // The client's command line is a 256-character field holding the path
  // alone; a longer path would be cut and name another program.
  if (paths.client_program.size() > kCommandWidth)
    return refuse("client_program is longer than 256 characters");
  if (platform::start_detached(host_path(paths.client_program)) == 0) {
    platform::reap_ended_children();
    return Reply::started;
  }
  log_line(kLogSource, "cannot start the client " + paths.client_program);
  return Reply::not_started;
}

AwaitedClient start_awaited_client(const PathSettings& paths) {
  if (paths.client_program.size() > kCommandWidth)
    return {refuse("client_program is longer than 256 characters")};
  const long id = platform::start_awaitable(host_path(paths.client_program));
  if (id > 0) return {Reply::started, id};
  log_line(kLogSource, "cannot start the client " + paths.client_program);
  return {Reply::not_started};
}

long running_client(std::string_view outcome_path) {
  platform::reap_ended_children();
  const ClientOutcome outcome = read_client_outcome(outcome_path);
  const long pid = process_id_of(outcome.running);
  if (pid <= 0 || !platform::process_running(pid)) return 0;
  // A client ended by force leaves its id behind, and the system gives the
  // id to another process sooner or later: one with another start mark is
  // not the client named. (Without a mark, from an older client, the id
  // alone counts.)
  if (outcome.started.empty()) return pid;
  return start_mark_text(pid) == outcome.started ? pid : 0;
}

void mark_running(std::string_view outcome_path, long run_id) {
  ClientOutcome outcome = read_client_outcome(outcome_path);
  outcome.running = std::to_string(run_id);
  outcome.started = start_mark_text(run_id);
  if (!write_client_outcome(outcome_path, outcome))
    log_line(kLogSource, "cannot mark the client as running in " + std::string(outcome_path));
}

Reply refuse(std::string_view why) {
  log_line(kLogSource, std::string(why) + "; no client started");
  return Reply::not_started;
}

Reply write_and_run(const PathSettings& paths, const ServerValues& server, const CommandLines& lines) {
  if (lines.refused()) return refuse(lines.refusal());
  if (!write_script(paths, server, lines.lines()))
    return refuse("the script " + paths.script_file + " could not be written");
  return run_client(paths);
}

AwaitedClient write_and_start_awaited(const PathSettings& paths, const ServerValues& server,
                                      const CommandLines& lines) {
  if (lines.refused()) return {refuse(lines.refusal())};
  if (!write_script(paths, server, lines.lines()))
    return {refuse("the script " + paths.script_file + " could not be written")};
  return start_awaited_client(paths);
}

}  // namespace zq::transfer
