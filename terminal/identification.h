// Provider and beneficiary identification: the provider prompt (the
// terminal's main loop), the beneficiary prompt with the look-up in
// BEN.DTA, and open_procedure_files.
#pragma once

#include "terminal_state.h"

namespace zq::terminal {

// Runs "GET-MEDICO" until it returns "Z". A code in one of the nine slots
// of the provider list (read at start-up) runs the beneficiary prompt;
// "0000" is ignored; any other code gets "Prestador não localizado".
void provider_prompt_loop(TerminalState& s);

// "PUT-CANCELA" and "GET-CPF" until "X": "G" runs the extension module,
// any other code looks the CPF up and, when found, starts the beneficiary's
// procedure list with an empty work file.
void beneficiary_prompt_loop(TerminalState& s);

// Looks entered_cpf up in BEN.DTA and keeps the record read as the
// beneficiary in hand. A read that does not succeed (no such CPF, no
// BEN.DTA, an unreadable file) leaves 97 zeros in hand, so it is never the
// previous beneficiary's data. True when a beneficiary was found (its cpf
// is not "00000000000").
bool look_up_beneficiary(TerminalState& s);

// Opens the procedure work file for input and output (as `work_use`) and
// AMB.DTA, TUS.DTA and TXA.DTA for input.
void open_procedure_files(TerminalState& s, FileUse work_use = FileUse::kept);

// A new beneficiary's list: an empty work file (a scratch file until the
// answer comes) and the procedure files opened.
void start_procedure_list(TerminalState& s);

}  // namespace zq::terminal
