#include "transfer_call.h"

#include <string>

#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/platform.h"

namespace zq::terminal {

using TransferEntry = int (*)(char* operation_code, char* file_name);

char call_transfer_library(TerminalState& s, char operation, std::string_view name) {
  fill(span(s.file_name), ' ');
  put_text(span(s.file_name), name);
  s.operation_code[0] = operation;

  const std::string& path = s.paths.transfer_library;
  std::string why;
  platform::LibraryHandle lib = platform::load_library(path, &why);
  if (!lib) {
    log_line("ZQAUT", "transfer library " + path + " cannot be loaded (" + why +
                          "); operation " + std::string(1, operation) + " taken as \"9\"");
    s.operation_code[0] = '9';
    return s.operation_code[0];
  }
  auto entry = reinterpret_cast<TransferEntry>(platform::find_symbol(lib, "ZQXFR", &why));
  if (!entry) {
    log_line("ZQAUT", "transfer library " + path + " has no entry ZQXFR (" + why +
                          "); operation " + std::string(1, operation) + " taken as \"9\"");
    s.operation_code[0] = '9';
  } else {
    s.library_return_code = entry(s.operation_code, s.file_name);
  }
  platform::release_library(lib);
  return s.operation_code[0];
}

}  // namespace zq::terminal
