// The exported entry of the transfer library, under its two names. Both
// enter the same code; nothing depends on the name used.
#include <exception>
#include <string>

#include "dispatch.h"
#include "zq/error_report.h"

namespace {

int enter(char* operation_code, char* file_name) {
  try {
    return zq::transfer::call_library(operation_code, file_name);
  } catch (const std::exception& e) {
    // Nothing may cross the C boundary; the code comes back as it stands.
    zq::log_line("ZQXFR", std::string("call ended early: ") + e.what());
  } catch (...) {
    zq::log_line("ZQXFR", "call ended early");
  }
  return -1;
}

}  // namespace

// On Windows the export table is ZQXFR.def; elsewhere the two names are the
// module's only visible symbols (exports.map).
#ifdef _WIN32
#define ZQXFR_EXPORT
#else
#define ZQXFR_EXPORT __attribute__((visibility("default")))
#endif

extern "C" ZQXFR_EXPORT int ZQXFR(char* operation_code, char* file_name) {
  return enter(operation_code, file_name);
}

extern "C" ZQXFR_EXPORT int ZQSXFR(char* operation_code, char* file_name) {
  return enter(operation_code, file_name);
}
