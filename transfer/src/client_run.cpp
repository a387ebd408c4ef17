#include "client_run.h"

#include <string>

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
