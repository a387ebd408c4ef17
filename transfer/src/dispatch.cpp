#include "dispatch.h"

#include <string_view>

#include "file_transfer.h"
#include "library_screen.h"
#include "update_tables.h"
#include "zq/error_report.h"
#include "zq/settings.h"

namespace zq::transfer {
int call_library(char* operation_code, const char* file_name) {
  // The library keeps nothing from one call to the next: the settings are
  // read afresh by every call.
  const Settings settings = load_settings();
  set_log_folder(settings.paths.prg_folder);
  // While the text UI is up it keeps standard output and error away from
  // the screen itself, so the reports of this module's own copy of the
  // common layer cannot garble it.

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
