#include "dispatch.h"

#include <cstdlib>
#include <string_view>

#include "file_transfer.h"
#include "library_screen.h"
#include "update_tables.h"
#include "zq/error_report.h"
#include "zq/settings.h"

namespace zq::transfer {
namespace {

// Whether the text UI holds the terminal while the library works. The
// module carries its own copy of the common layer, whose file-error report
// must then write to the log only, as the terminal's does; the runtime
// chooses the text UI when ZQ_SCREEN is unset, empty or "tui".
bool text_ui_in_front() {
  const char* choice = std::getenv("ZQ_SCREEN");
  return choice == nullptr || *choice == 0 || std::string_view(choice) == "tui";
}

}  // namespace

int call_library(char* operation_code, const char* file_name) {
  // The library keeps nothing from one call to the next: the settings are
  // read afresh by every call.
  const Settings settings = load_settings();
  set_log_folder(settings.paths.prg_folder);
  set_screen_owns_terminal(text_ui_in_front());

  LibraryScreen screen(settings.paths.screen_set_name);
  if (!screen.start()) return screen.last_status();

  const std::string_view name(file_name, kFileNameWidth);
  switch (operation_code[0]) {
    case '1':
      transfer_file(settings, Transfer::send, name, operation_code);
      break;
    case '2':
      transfer_file(settings, Transfer::receive, name, operation_code);
      break;
    case '3':
      transfer_file(settings, Transfer::receive_and_remove, name, operation_code);
      break;
    case '4':
      update_tables(settings, screen, operation_code);
      break;
    default:  // not an operation: the set is started and ended, nothing else
      break;
  }
  screen.run("TERMINA");
  return screen.last_status();
}

}  // namespace zq::transfer
