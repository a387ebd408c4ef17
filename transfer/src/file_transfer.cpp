#include "file_transfer.h"

#include "client_run.h"
#include "script.h"
#include "zq/client_outcome.h"
#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/folder_join.h"
#include "zq/platform.h"

namespace zq::transfer {
namespace {

// A send's client ends on its own within its connection time-out or its
// stall limit (client/watchdog.h); this bound only keeps a client that
// hangs beyond them (a stopped process) from holding the terminal.
constexpr int kSendWaitMs = 120000;

// The send waits for its client: "0" only when the client put the file.
Reply send_and_await(const PathSettings& paths, const ServerValues& server,
                     const CommandLines& lines, const std::string& name) {
  const AwaitedClient client = write_and_start_awaited(paths, server, lines);
  if (client.reply != Reply::started) return client.reply;
  const platform::RunEnd end = platform::wait_for_run(client.run_id, kSendWaitMs);
  if (end.ended && end.exit_status == 0) return Reply::started;
  log_line(kLogSource, name + " was not sent: " +
                           (end.ended ? "the client ended with exit status " +
                                            std::to_string(end.exit_status) + " (ZQXCL.LOG says why)"
                                      : std::string("the client had not ended after ") +
                                            std::to_string(kSendWaitMs / 1000) + " s"));
  return Reply::not_started;
}

// A fetch is started as before and not awaited; its answer says whether
// the previous client run of the same fetch reached the server, so that a
// wait learns of a server it cannot reach. At most one client fetches a
// file at a time: while the one of an earlier cycle still runs (a slow or
// trickling server, a large answer) none is started, and the cycle counts
// as a start.
Reply fetch(const PathSettings& paths, const ServerValues& server, const CommandLines& lines,
            const std::string& name) {
  const std::string outcome_file = client_outcome_path(paths.prg_folder, "GET", name);
  if (const long pid = running_client(outcome_file)) {
    log_line(kLogSource, "the client fetching " + name + " (process " + std::to_string(pid) +
                             ") still runs; no other is started");
    return Reply::started;
  }
  const ClientOutcome last = read_client_outcome(outcome_file);
  const AwaitedClient client = write_and_start_awaited(paths, server, lines);
  if (client.reply == Reply::started) {
    mark_running(outcome_file, client.run_id);
    platform::reap_ended_children();
  }
  const Reply reply = client.reply;
  if (reply != Reply::started || last.server != "no") return reply;
  log_line(kLogSource, "the last fetch of " + name +
                           " could not reach the server (ZQXCL.LOG says why); answered \"9\"");
  return Reply::not_started;
}

}  // namespace

UsableName usable_file_name(std::string_view file_name) {
  const std::string_view name = name_in_field(file_name.substr(0, kFileNameWidth));
  if (name.empty()) return {"", "the file name is blank"};
  if (name.find_first_of("/\\:") != std::string_view::npos)
    return {"", "the file name holds a path separator or a drive colon"};
  if (name.find("..") != std::string_view::npos) return {"", "the file name holds \"..\""};
  for (char c : name)
    if (is_control(c)) return {"", "the file name holds a control character"};
  return {std::string(name), ""};
}

Reply transfer_file(const Settings& settings, Transfer kind, std::string_view file_name) {
  const UsableName usable = usable_file_name(file_name);
  if (usable.name.empty()) {
    log_line(kLogSource, usable.refusal + "; nothing transferred");
    return Reply::unchanged;
  }
  const std::string& name = usable.name;
  const CheckedServer server = check_server_settings(settings);
  if (!server.values) return refuse(server.refusal);
  const PathSettings& paths = settings.paths;
  const std::string remote_rx = in_folder(server.values->home, "RX/");
  const std::string remote_tx = in_folder(server.values->home, "TX/");
  CommandLines lines;
  switch (kind) {
    case Transfer::send:
      lines.put({paths.outbox_folder, name}, {remote_rx, name});
      return send_and_await(paths, *server.values, lines, name);
    case Transfer::receive:
      lines.get({remote_tx, name}, {paths.inbox_folder, name});
      break;
    case Transfer::receive_and_remove:
      lines.get({remote_tx, name}, {paths.inbox_folder, name});
      lines.rm({remote_tx, name});
      break;
  }
  return fetch(paths, *server.values, lines, name);
}

}  // namespace zq::transfer
