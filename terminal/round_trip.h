// The authorization round trip (event "A" at the grid prompt): the request
// written from the work file and sent, the wait for the answer, the answer
// taken into the work file, the result grid, and the confirmation when
// anything was authorized.
//
// Entered with the procedure files closed. On return event_code is "X"
// when no confirmation followed (nothing authorized, or "X" from
// "ROT-CONFIRMA"); otherwise the confirmation ran and event_code holds what
// its closing "MENSAGEM" returned.
#pragma once

#include <string>

#include "terminal_state.h"
#include "zq/records.h"

namespace zq::terminal {

void authorization_round_trip(TerminalState& s);

// The grid_line of an answer line: "AUTORIZADO " + code + " " + description
// when its line_status is blank; otherwise the reason text, a space, the
// code, a space and the description, at most 80 characters.
std::string result_grid_line(const request_line& line);

}  // namespace zq::terminal
