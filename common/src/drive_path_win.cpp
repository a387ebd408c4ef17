// The drive mapping on Windows: the system's paths are the host's own.
// "C:\ZQ\PRG\ZQ.INI" is that file; slashes become backslashes, so that a
// path written either way names the same file.
#include "zq/drive_path.h"

namespace zq {

std::string drive_root(char letter) { return std::string(1, letter) + ":"; }

std::string host_path(std::string_view system_path) {
  std::string out(system_path);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

}  // namespace zq
