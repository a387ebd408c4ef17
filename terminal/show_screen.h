// The terminal's side of the screen contract: the start request and
// show_screen, the single routine that runs a procedure of the screen set.
#pragma once

#include <string_view>

#include "terminal_state.h"

namespace zq::terminal {

// Clears the request, sets layout version 4 and interface version 2 and
// starts the set named `terminal_screen_set` (control code "N"). On a
// runtime error writes the console line and returns false.
bool start_screen_set(TerminalState& s);

// Puts `procedure` into procedure_name, sets control code "C" and runs it.
// When the runtime reports an error, writes the console line and sets the
// first character of event_code to "Z"; the caller goes on as if the
// screen had returned "Z".
void show_screen(TerminalState& s, std::string_view procedure);

// Puts `utf8_text` (converted to Windows-1252) into message_text and runs
// "MENSAGEM".
void show_message(TerminalState& s, std::string_view utf8_text);
// Puts `utf8_text` into notice_text and runs "PUT-AVISO"; an empty text
// clears the notice.
void show_notice(TerminalState& s, std::string_view utf8_text);

// The console line for a screen runtime error: "Dialog Error" followed by
// the code as five digits, on standard output.
void write_dialog_error(unsigned code);

}  // namespace zq::terminal
