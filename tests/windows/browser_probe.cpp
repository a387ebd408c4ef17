// The browser of the web front-end's test under wine (ZQ_WEB_BROWSER): it
// stands in for a Windows browser, which the wine prefix has not, and
// tells the test what a browser would be given. It writes into the file
// that ZQ_PROBE_OUT names what it was to open (its last argument: a
// file:/// address or a file's path), the number of arguments, and
// whether that file may be read by others ("private" or "open"), then
// ends. The file is written under another name and renamed: the test,
// waiting for it, never reads half of it. The test opens the same file
// in chromium on Linux.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zq/platform.h"
#include "zq/text_code.h"

namespace {

// A file:/// address back to the path of the file: "%XX" decoded (UTF-8),
// to the ANSI code page, with the system's backslashes. Anything else is
// a path already.
std::string path_of(const std::string& url) {
  const std::string scheme = "file:///";
  if (url.compare(0, scheme.size(), scheme) != 0) return url;
  std::string utf8;
  for (std::size_t i = scheme.size(); i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size()) {
      utf8 += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      utf8 += url[i] == '/' ? '\\' : url[i];
    }
  }
  return zq::to_cp1252(utf8);
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = std::getenv("ZQ_PROBE_OUT");
  if (!out || argc < 2) return 2;
  const std::string url = argv[argc - 1];
  const std::string path = path_of(url);
  const char* access = !zq::platform::file_exists(path)           ? "none"
                       : zq::platform::readable_by_others(path) ? "open"
                                                                : "private";
  const std::string part = std::string(out) + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return 2;
  std::fprintf(f, "%s\n%d\n%s\n", url.c_str(), argc - 1, access);
  if (std::fclose(f) != 0) return 2;
  return zq::platform::rename_file(part, out) == 0 ? 0 : 2;
}
