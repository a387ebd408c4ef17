// One call of the transfer library: loaded by its path setting
// `transfer_library`, entered through ZQXFR with operation_code and
// file_name of the state, and released as soon as the call returns, so
// that every call starts from a freshly loaded library.
#pragma once

#include <string_view>

#include "terminal_state.h"

namespace zq::terminal {

// Sets operation_code to `operation` and file_name to `name` (padded to 12
// characters), calls the library and returns its reply: the first
// character of operation_code after the call. When the library cannot be
// loaded or has no entry ZQXFR, the reply is "9" (the client could not be
// started) and a log line says why.
char call_transfer_library(TerminalState& s, char operation, std::string_view name);

}  // namespace zq::terminal
