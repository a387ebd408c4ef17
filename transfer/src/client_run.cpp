#include "client_run.h"

#include <string>

#include "zq/drive_path.h"
#include "zq/error_report.h"
#include "zq/platform.h"

namespace zq::transfer {

void run_client(const PathSettings& paths, char* operation_code) {
  // The client's command line is a 256-character field holding the path
  // alone; a longer path would be cut and name another program.
  if (paths.client_program.size() > kCommandWidth) {
    log_line(kLogSource, "client_program is longer than 256 characters; no client started");
    operation_code[0] = '9';
    return;
  }
  if (platform::start_detached(host_path(paths.client_program)) == 0) {
    operation_code[0] = '0';
    platform::reap_ended_children();
    return;
  }
  log_line(kLogSource, "cannot start the client " + paths.client_program);
  operation_code[0] = '9';
}

void refuse(std::string_view why, char* operation_code) {
  log_line(kLogSource, std::string(why) + "; no client started");
  operation_code[0] = '9';
}

void write_and_run(const PathSettings& paths, const ServerValues& server,
                   const CommandLines& lines, char* operation_code) {
  if (lines.refused()) {
    refuse(lines.refusal(), operation_code);
    return;
  }
  if (!write_script(paths, server, lines.lines())) {
    refuse("the script " + paths.script_file + " could not be written", operation_code);
    return;
  }
  run_client(paths, operation_code);
}

}  // namespace zq::transfer
