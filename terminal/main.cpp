// ZQAUT, the provider terminal: start-up, then the provider prompt until
// the screen returns "Z" there; every file still open is closed at the end.
//
// Exit status: 0 after "Z" at the provider prompt; 2 when another terminal
// runs on the same drive ("Terminal já em uso neste computador"); 1 for
// every other end (the screen set cannot be started, the installation
// folder is missing or a work folder cannot be created, no connection
// during the daily update).
#include <memory>

#include "identification.h"
#include "startup.h"
#include "terminal_state.h"
#include "zq/error_report.h"
#include "zq/settings.h"

int main() {
  using namespace zq::terminal;
  const zq::Settings settings = zq::load_settings();
  zq::set_log_folder(settings.paths.prg_folder);

  auto state = std::make_unique<TerminalState>(settings.paths);
  state->installation_refusal = settings.refusal;
  int exit_status = 1;
  switch (start_up(*state)) {
    case StartOutcome::ready:
      provider_prompt_loop(*state);
      exit_status = 0;
      break;
    case StartOutcome::in_use: exit_status = 2; break;
    case StartOutcome::ended: break;
  }
  state->files.close_all();
  return exit_status;
}
