#include "file_transfer.h"

#include "client_run.h"
#include "script.h"
#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/folder_join.h"

namespace zq::transfer {

std::string usable_file_name(std::string_view file_name, std::string* why) {
  const std::string_view name = name_of(file_name.substr(0, kFileNameWidth));
  if (name.empty()) {
    *why = "the file name is blank";
  } else if (name.find_first_of("/\\:") != std::string_view::npos) {
    *why = "the file name holds a path separator or a drive colon";
  } else if (name.find("..") != std::string_view::npos) {
    *why = "the file name holds \"..\"";
  } else {
    for (char c : name)
      if (is_control(c)) {
        *why = "the file name holds a control character";
        return {};
      }
    return std::string(name);
  }
  return {};
}

void transfer_file(const Settings& settings, Transfer kind, std::string_view file_name,
                   char* operation_code) {
  std::string why;
  const std::string name = usable_file_name(file_name, &why);
  if (name.empty()) {
    log_line(kLogSource, why + "; nothing transferred");
    return;
  }
  const CheckedServer server = check_server_settings(settings);
  if (!server.values) {
    refuse(server.refusal, operation_code);
    return;
  }
  const PathSettings& paths = settings.paths;
  const std::string remote_rx = in_folder(server.values->home, "RX/");
  const std::string remote_tx = in_folder(server.values->home, "TX/");
  CommandLines lines;
  switch (kind) {
    case Transfer::send:
      lines.put({paths.outbox_folder, name}, {remote_rx, name});
      break;
    case Transfer::receive:
      lines.get({remote_tx, name}, {paths.inbox_folder, name});
      break;
    case Transfer::receive_and_remove:
      lines.get({remote_tx, name}, {paths.inbox_folder, name});
      lines.rm({remote_tx, name});
      break;
  }
  write_and_run(paths, *server.values, lines, operation_code);
}

}  // namespace zq::transfer
