// Start-up of the terminal, in this order: the working fields, the screen
// set, the drive lock (one terminal per drive), the reason the installation
// file was refused if it was, run_date, the installation while the library's state file is
// absent, the folder check (and HON.DTA created empty when it is absent),
// the provider list, the daily table update through the library, and the
// rewrite of last_update_date.
#pragma once

#include "terminal_state.h"

namespace zq::terminal {

enum class StartOutcome {
  ready,  // go on to the provider prompt
  ended,  // the program ends here (console line, silence or message shown)
  in_use,  // another terminal runs on this drive ("Terminal já em uso neste computador" shown)
};

StartOutcome start_up(TerminalState& s);

}  // namespace zq::terminal
