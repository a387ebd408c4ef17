#include "exchange_wait.h"

#include <string>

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

void send_and_wait(TerminalState& s, std::string_view extension, std::string_view waiting_notice) {
  const std::string name = exchange_name(view(s.block.provider_code), extension);

  s.wait_counter[0] = '0';
  for (;;) {
    call_transfer_library(s, '1', name);
    if (s.operation_code[0] == '0') break;
    show_screen(s, "ERROCONEXAO");
    if (event(s) != 'Y') break;
  }

  for (;;) {
    show_notice(s, waiting_notice);
    s.wait_counter[0] = next_wait_count(s.wait_counter[0]);
    show_screen(s, "CONTA-TEMPO");
    call_transfer_library(s, '3', name);
    set_event(s, ' ');
    if (s.operation_code[0] == '9') {
      if (s.wait_counter[0] < '9') continue;
      show_screen(s, "ERROCONEXAO");
      if (event(s) == 'Y') {
        s.wait_counter[0] = '0';
        continue;
      }
    }
    if (!answer_is_in(s, extension)) continue;
    if (answer_matches_request(s)) return;
    // An answer to an earlier exchange, left on the server: not this one's.
    log_line("ZQAUT", s.local_path +
                          " answers another request (its codes are not those sent); removed, "
                          "still waiting");
    (void)platform::delete_file(s.local_path);
  }
}

}  // namespace

void exchange_with_central(TerminalState& s, const ExchangeSteps& steps) {
  show_screen(s, "RET-CANCELA");
  show_screen(s, steps.unavailable_action);
  for (const char* procedure : {"LIMPA1", "LIMPA2", "LIMPA3"}) show_screen(s, procedure);
  show_notice(s, steps.sending_notice);

  remove_stale_answer(s, steps.extension);
  write_outbox_file(s, steps.extension);
  send_and_wait(s, steps.extension, steps.waiting_notice);
}

}  // namespace zq::terminal
