#include "client_log.h"

#include "zq/platform.h"

namespace zq::client {

void ClientLog::write(std::string_view text) const {
  if (path_.empty()) return;
  std::string line = platform::local_timestamp() + " [" + std::to_string(platform::process_id()) +
                     "] " + std::string(text);
  // One line, one write: control characters (from server texts) are shown
  // as '?' so a line stays a line.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < ' ') c = '?';
  line += '\n';
  platform::File log;
  if (log.open(path_, platform::Access::append) != 0) return;
  (void)log.write_all(line);
}

}  // namespace zq::client
