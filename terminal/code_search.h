// The search for a procedure to add (event "5" at the grid prompt): by AMB
// code, by the start of the description, by TUSS code through TXA.DTA; the
// pick from the result list, the duplicate check and the new request_line.
#pragma once

#include <string>
#include <string_view>

#include "terminal_state.h"
#include "zq/records.h"

namespace zq::terminal {

// The digits among the first 8 characters of `search_text`, right-aligned
// and zero-filled: "4.03.01" gives "00040301".
std::string normalise_code(std::string_view search_text);

// An 8-digit code with its leading zeros (at most seven) as spaces:
// "00012345" gives "   12345", "00000000" gives "       0".
std::string display_code(std::string_view code);

// The line of a procedure added for the beneficiary in hand: all "0",
// line_status spaces, then the procedure, beneficiary and provider fields.
request_line build_request_line(const amb_record& procedure, const beneficiary_record& beneficiary,
                                std::string_view provider_code,
                                std::string_view shown_beneficiary_name);

// Reads the AMB.DTA record of `code` into `record`. Only a successful read
// counts (true); a failure other than "no such record" is also logged, so
// that a damaged or missing table can be found.
bool read_procedure(TerminalState& s, std::string_view code, amb_record& record);

// Reads the procedure of `code` from AMB.DTA, puts it into focus_code and
// focus_description and runs `prompt` ("ROT-INC" or "ROT-EXC"). False when
// the read failed (nothing is asked, so no stale description is shown) or
// the prompt returned "X".
bool ask_about_procedure(TerminalState& s, std::string_view code, std::string_view prompt,
                         amb_record& procedure);

// Appends `procedure` to result_list; false (record dropped) when the list
// already holds 100 entries.
bool add_result(TerminalState& s, const amb_record& procedure);

// Event "5": searches by search_type and search_text, lets the user pick
// ("GET-VETOR", "ROT-INC") and writes the new line to the work file unless
// it is listed already ("Procedimento já lançado").
void search_and_add(TerminalState& s);

}  // namespace zq::terminal
