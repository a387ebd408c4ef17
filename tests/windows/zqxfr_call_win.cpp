// Calls the transfer library the way the terminal does, on Windows: load
// it by its full path, call one entry, release it; ROUNDS times through
// each of its two names.
//
//   zqxfr_call_win LIBRARY CODE ROUNDS [NAME]
//
// After each call and release it prints one line
//   <entry>:<result code>:<released|mapped>
// where mapped says that the module is still in the process. The program
// does not link the screen runtime: the library brings its own neighbour
// (ZQSCREEN.DLL) from its folder, which is not this program's.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zq/platform.h"

int main(int argc, char** argv) {
  if (argc < 4 || std::strlen(argv[2]) != 1) {
    std::fprintf(stderr, "usage: zqxfr_call_win LIBRARY CODE ROUNDS [NAME]\n");
    return 2;
  }
  const std::string library = argv[1];
  const int rounds = std::atoi(argv[3]);
  for (int round = 0; round < rounds; ++round) {
    for (const char* entry_name : {"ZQXFR", "ZQSXFR"}) {
      std::string error;
      zq::platform::LibraryHandle lib = zq::platform::load_library(library, &error);
      if (!lib) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
      }
      using Entry = int (*)(char*, char*);
      auto entry = reinterpret_cast<Entry>(zq::platform::find_symbol(lib, entry_name, &error));
      if (!entry) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
      }
      char code[1] = {argv[2][0]};
      char name[12];
      std::memset(name, ' ', sizeof name);
      if (argc > 4) std::memcpy(name, argv[4], std::min(std::strlen(argv[4]), sizeof name));
      entry(code, name);
      zq::platform::release_library(lib);
      const bool mapped = ::GetModuleHandleA(library.c_str()) != nullptr;
      std::printf("%s:%c:%s\n", entry_name, code[0], mapped ? "mapped" : "released");
      std::fflush(stdout);
    }
  }
  return 0;
}
