#include "file_transfer.h"

#include "client_run.h"
#include "script.h"
#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/folder_join.h"

namespace zq::transfer {

UsableName usable_file_name(std::string_view file_name) {
  const std::string_view name = name_of(file_name.substr(0, kFileNameWidth));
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
    return Reply::kUnchanged;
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
      break;
    case Transfer::receive:
      lines.get({remote_tx, name}, {paths.inbox_folder, name});
      break;
    case Transfer::receive_and_remove:
      lines.get({remote_tx, name}, {paths.inbox_folder, name});
      lines.rm({remote_tx, name});
      break;
  }
  return write_and_run(paths, *server.values, lines);
}

}  // namespace zq::transfer
