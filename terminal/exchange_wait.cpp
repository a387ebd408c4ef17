/*
 * Runs one exchange with the central system from the first screen to an accepted answer. The inbox
 * is cleared of an old answer, the work file is written out, and the transfer library is called
 * first to send and then, cycle after cycle, to fetch. An answer found in the inbox is checked
 * against this exchange; one that does not fit is set aside and the wait continues. The wait
 * counter and the event code in the terminal state steer the loops, and control returns only with
 * the path of an answer that fits.
 */
#include "exchange_wait.h"

#include <string>

#include "answer_aside.h"
#include "answer_check.h"
#include "exchange_files.h"
#include "show_screen.h"
#include "transfer_call.h"
#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/platform.h"

namespace zq::terminal {

char next_wait_count(char counter) { return counter >= '9' ? '0' : static_cast<char>(counter + 1); }

namespace {

// Shown when an answer that does not answer this exchange was set aside.
constexpr std::string_view kSetAsideNotice =
    "Resposta que não corresponde à solicitação guardada para o administrador";

// The words become the first part of the reason given when an answer is set aside, followed by the
// detail from the check in parentheses.
std::string why_not_taken(AnswerFit fit) {
  switch (fit) {
    case AnswerFit::other_provider: return "answers another provider";
    case AnswerFit::other_beneficiary: return "answers another beneficiary";
    case AnswerFit::code_not_requested: return "answers procedures that were not requested";
    case AnswerFit::already_taken: return "is a copy of an answer already taken in";
    case AnswerFit::this_request: break;
  }
  return "";
}

std::string send_and_wait(TerminalState& s, std::string_view extension, std::string_view waiting_notice) {
  const std::string name = exchange_name(view(s.block.provider_code), extension);

  s.wait_counter[0] = '0';
  for (;;) {
    if (call_transfer_library(s, '1', name) == '0') break;
    show_screen(s, "ERROCONEXAO");
    if (event(s) != 'Y') break;
  }

  for (;;) {
    show_notice(s, waiting_notice);
    // Counted before the call, so the first cycle after a reset reads "1" and the ninth reads "9".
    s.wait_counter[0] = next_wait_count(s.wait_counter[0]);
    show_screen(s, "CONTA-TEMPO");
    const char reply = call_transfer_library(s, '3', name);
    // Clears the event code so that the "Y" tested below cannot be one left from before this call.
    set_event(s, ' ');
    if (reply == '9') {
      if (s.wait_counter[0] < '9') continue;
      show_screen(s, "ERROCONEXAO");
      if (event(s) == 'Y') {
        // Starting again from "0" gives nine more cycles before the question can return. With
        // another reply the inbox is still looked at in this cycle, and the next count is "0".
        s.wait_counter[0] = '0';
        continue;
      }
    }
    const auto answer = answer_is_in(s, extension);
    if (!answer) continue;
    const AnswerCheck check = check_answer(s, extension, *answer);
    if (check.fit == AnswerFit::this_request) {
      // Noted before the path is handed back, so that a later copy of the same answer can be
      // recognised as already taken.
      remember_taken(s, extension, check.digest);
      return *answer;
    }
    // Never deleted unread: kept for the administrator, and the wait goes
    // on for this exchange's own answer.
    (void)set_aside(s.paths, *answer, why_not_taken(check.fit) + " (" + check.why + ")");
    show_notice(s, kSetAsideNotice);
  }
}

}  // namespace

std::string exchange_with_central(TerminalState& s, const ExchangeSteps& steps) {
  show_screen(s, "RET-CANCELA");
  show_screen(s, steps.unavailable_action);
  for (const char* procedure : {"LIMPA1", "LIMPA2", "LIMPA3"}) show_screen(s, procedure);
  show_notice(s, steps.sending_notice);

  set_aside_left_answer(s, steps.extension);
  write_outbox_file(s, steps.extension);
  return send_and_wait(s, steps.extension, steps.waiting_notice);
}

}  // namespace zq::terminal
