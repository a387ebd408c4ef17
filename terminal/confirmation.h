// Confirmation and recording: the confirmation file (".AUT") with every
// line of the answer in the work file, the same send and wait, and each
// line that the central confirmed written to HON.DTA as a
// confirmed_procedure dated run_date; then the closing message.
//
// A line with "ERRO SISTEMA CENTRAL" is shown ("Erro ao gravar
// procedimento: " and its code) and recorded with error_mark "ERRO ". A
// line with any other status is not recorded. A confirmed procedure whose
// prime key is in HON.DTA already was recorded before and counts as
// recorded. Only what came back counts: a line sent in the confirmation
// that has no line of its procedure code in the answer (an empty or a
// short answer) was not recorded. Every failure to record one (HON.DTA not
// opening, a write failing, the answer not readable to its end, a line
// that did not come back) goes to the file-error report or the log and
// turns the closing message into "Solicite guia manual do(s)
// procedimento(s) não gravados"; an answer that could not be read to its
// end is set aside for the administrator, never deleted.
#pragma once

#include <string_view>

#include "terminal_state.h"
#include "zq/records.h"

namespace zq::terminal {

void confirm_procedures(TerminalState& s);

// At start-up, before anything else: a confirmation answer still in the
// inbox ("0012.AUT") was being recorded when the terminal stopped. Its
// lines of that provider are recorded now (a line recorded before has its
// prime key in HON.DTA already and is not written twice), and the answer
// is set aside for the administrator. Nothing is shown; the log says what
// was recorded.
void record_left_confirmation_answers(TerminalState& s);

// The HON.DTA record of a confirmed line; positions 48-52 are spaces.
confirmed_procedure build_confirmed_procedure(const request_line& line, std::string_view run_date,
                                              std::string_view error_mark);

}  // namespace zq::terminal
