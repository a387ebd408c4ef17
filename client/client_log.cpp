#include "client_log.h"

#include <fcntl.h>
#include <unistd.h>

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
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace zq::client
