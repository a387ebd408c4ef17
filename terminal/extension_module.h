// The optional extension module: "G" at the beneficiary prompt. When the
// file at `extension_module_path` exists it is loaded, its entry ZQAUT0
// (C linkage, no parameters, returning an int) is called, and the module
// is released at once, so each use loads it afresh. The return code is
// kept and not used.
#pragma once

#include "terminal_state.h"

namespace zq::terminal {

// Absent file: "Módulo não liberado". A file that cannot be loaded or has
// no entry ZQAUT0 gets the same message, with a log line saying why.
void run_extension_module(TerminalState& s);

}  // namespace zq::terminal
