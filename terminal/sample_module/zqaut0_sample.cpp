// A tiny extension module for the tests: each call of ZQAUT0 appends one
// line to the file named by the environment variable ZQAUT0_TRACE (when
// set) and returns the value of ZQAUT0_RETURN (default 0). The line
// carries a count of calls made since this copy of the module was loaded,
// so a test can see that every use loads the module afresh.
#include <cstdio>
#include <cstdlib>

namespace {
int calls_since_load = 0;
}

extern "C" __attribute__((visibility("default"))) int ZQAUT0(void) {
  ++calls_since_load;
  if (const char* trace = std::getenv("ZQAUT0_TRACE")) {
    if (std::FILE* f = std::fopen(trace, "a")) {
      std::fprintf(f, "ZQAUT0 call %d since load\n", calls_since_load);
      std::fclose(f);
    }
  }
  const char* value = std::getenv("ZQAUT0_RETURN");
  return value ? std::atoi(value) : 0;
}
