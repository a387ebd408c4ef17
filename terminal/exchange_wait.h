// The exchange steps that the authorization and the confirmation share.
//
// Preparation: "RET-CANCELA", the action made unavailable ("ROT-NAOAUTO"
// or "ROT-NAOCONF"), "LIMPA1" to "LIMPA3" and the sending notice. Then the
// outbox file is written from the work file (after an answer of the same
// name left in the inbox has been set aside for the administrator).
// Send: the library is called with "1", which answers "0" only when the
// file arrived; any other result runs "ERROCONEXAO", and "Y" sends again;
// any other answer goes on to the wait.
// Wait, one cycle per "CONTA-TEMPO": the library is called with "3" in
// every cycle; a "9" (no client, or the server could not be reached by the
// fetch before) is shown with "ERROCONEXAO" only when wait_counter reads
// "9" ("Y" sets it back to "0"); the wait ends when an answer that answers
// this exchange is in the inbox (answer_check.h). Any other answer found
// there is set aside (answer_aside.h), the notice says so, and the wait
// goes on.
#pragma once

#include <string>
#include <string_view>

#include "terminal_state.h"

namespace zq::terminal {

struct ExchangeSteps {
  std::string_view extension;           // "REQ" or "AUT"
  std::string_view unavailable_action;  // "ROT-NAOAUTO" or "ROT-NAOCONF"
  std::string_view sending_notice;
  std::string_view waiting_notice;
};

// Prepares, writes, sends and waits; returns the answer's path when it is in.
std::string exchange_with_central(TerminalState& s, const ExchangeSteps& steps);

// "0" to "9", then "0" again.
char next_wait_count(char counter);

}  // namespace zq::terminal
