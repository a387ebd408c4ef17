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

  LibraryScreen screen(settings.paths.screen_set_name);
  if (!screen.start()) return screen.last_status();

  // The reply is written here alone, over the operation code.
  const std::string_view name(file_name, kFileNameWidth);
  Reply reply = Reply::unchanged;
  switch (operation_code[0]) {
    case '1':
      reply = transfer_file(settings, Transfer::send, name);
      break;
    case '2':
      reply = transfer_file(settings, Transfer::receive, name);
      break;
    case '3':
      reply = transfer_file(settings, Transfer::receive_and_remove, name);
      break;
    case '4':
      reply = update_tables(settings, screen);
      break;
    default:  // not an operation: the set is started and ended, nothing else
      break;
  }
  if (reply == Reply::started) operation_code[0] = '0';
  if (reply == Reply::not_started) operation_code[0] = '9';
  screen.run("TERMINA");
  return screen.last_status();
}

}  // namespace zq::transfer
