// Calls the transfer library the way the terminal does: load it by its
// path, call one entry, release it. For the end-to-end tests, which run it
// as a child process so that they can read its console output, kill it
// part-way, and look at the process after the release.
//
//   zqxfr_call LIBRARY ENTRY CODE [NAME]
//
// ENTRY is ZQXFR or ZQSXFR; CODE one character; NAME is padded with spaces
// to 12 characters. After the release it prints, on standard output:
//   result=<code> status=<return value> mapped=<0|1>
// where mapped tells whether the library is still mapped into the process.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "zq/platform.h"
#include "zq/screen/runtime.h"

namespace {

bool still_mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  const std::string name = library.substr(library.find_last_of('/') + 1);
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
      return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strlen(argv[3]) != 1) {
    std::fprintf(stderr, "usage: zqxfr_call LIBRARY ZQXFR|ZQSXFR CODE [NAME]\n");
    return 2;
  }
  // The runtime lives in the calling program, as in the terminal; the
  // library's set starts over whatever it holds.
  (void)&zq::screen::call;
  const std::string library = argv[1];
  std::string error;
  zq::platform::LibraryHandle lib = zq::platform::load_library(library, &error);
  if (!lib) {
    std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), error.c_str());
    return 2;
  }
  using Entry = int (*)(char*, char*);
  auto entry = reinterpret_cast<Entry>(zq::platform::find_symbol(lib, argv[2], &error));
  if (!entry) {
    std::fprintf(stderr, "no entry %s: %s\n", argv[2], error.c_str());
    return 2;
  }
  char code[1] = {argv[3][0]};
  char name[12];
  std::memset(name, ' ', sizeof name);
  if (argc > 4) std::memcpy(name, argv[4], std::min(std::strlen(argv[4]), sizeof name));
  const int status = entry(code, name);
  zq::platform::release_library(lib);
  std::printf("result=%c status=%d mapped=%d\n", code[0], status, still_mapped(library) ? 1 : 0);
  return 0;
}
