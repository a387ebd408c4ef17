// The procedure list of one beneficiary: the loop around the grid prompt
// "GET-TIPO", refresh_grid, the removal of a line, close_procedure_files
// and the hand-over to the authorization round trip on "A".
#pragma once

#include "terminal_state.h"

namespace zq::terminal {

// Entered with the work file and the three procedure tables open; returns
// with them closed, to the beneficiary prompt.
void procedure_list_loop(TerminalState& s);

// Rebuilds grid and grid_count from the first 100 lines of the work file
// above "00000000", clears result_list, runs "ROT-AUTORIZA" (lines) or
// "ROT-NAOAUTO" (none) and "PUT-MATRIZ".
void refresh_grid(TerminalState& s);

// Any event other than "X", "A" and "5": asks ("ROT-EXC") and removes the
// line of selected_grid_code. A code in no line does nothing.
void remove_line(TerminalState& s);

// Closes the work file, then AMB.DTA, TUS.DTA and TXA.DTA.
void close_procedure_files(TerminalState& s);

}  // namespace zq::terminal
