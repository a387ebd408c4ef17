// Confirmation and recording: the confirmation file (".AUT") with every
// line of the answer in the work file, the same send and wait, and each
// line that the central confirmed written to HON.DTA as a
// confirmed_procedure dated run_date; then the closing message.
//
// A line with "ERRO SISTEMA CENTRAL" is shown ("Erro ao gravar
// procedimento: " and its code) and recorded with error_mark "ERRO ". A
// line with any other status is not recorded. A confirmed procedure whose
// prime key is in HON.DTA already was recorded before and counts as
// recorded. Every other failure to record one (HON.DTA not opening, a
// write failing, the answer not readable to its end) goes to the
// file-error report or the log and turns the closing message into
// "Solicite guia manual do(s) procedimento(s) não gravados"; an answer
// that could not be read to its end stays in the inbox.
#pragma once

#include <string_view>

#include "terminal_state.h"
#include "zq/records.h"

namespace zq::terminal {

void confirm_procedures(TerminalState& s);

// The HON.DTA record of a confirmed line; positions 48-52 are spaces.
confirmed_procedure build_confirmed_procedure(const request_line& line, std::string_view run_date,
                                              std::string_view error_mark);

}  // namespace zq::terminal
