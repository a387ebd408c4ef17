// The parts of the platform layer that every platform shares: File's reads
// made of its own reads, and file: URLs.
#include <cerrno>
#include <string>

#include "host_text.h"
#include "zq/platform.h"

namespace zq::platform {

Errno File::read_to_end(std::string* text, std::size_t limit) {
  char buf[65536];
  for (;;) {
    std::size_t n = 0;
    if (Errno err = read(buf, &n)) return err;
    if (n == 0) return 0;
    text->append(buf, n);
    if (text->size() > limit) return EFBIG;
  }
}

std::string file_url(std::string_view host_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string path = host_path_utf8(host_path);
  // A Windows path (C:\ZQ\REC\X.HTM) becomes file:///C:/ZQ/REC/X.HTM.
  const bool drive = path.size() >= 2 && path[1] == ':';
  std::string out = drive ? "file:///" : "file://";
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = drive && path[i] == '\\' ? '/' : path[i];
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        c == '/' || c == '-' || c == '.' || c == '_' || c == '~' || (drive && i == 1)) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace zq::platform
