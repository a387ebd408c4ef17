/*
 * Loads an optional module, calls its entry once and releases it, and tells the user when the
 * module cannot be used.
 */
#include "extension_module.h"

#include <string>

#include "show_screen.h"
#include "zq/error_report.h"
#include "zq/platform.h"

namespace zq::terminal {

using ModuleEntry = int (*)();

void run_extension_module(TerminalState& s) {
  const std::string& path = s.paths.extension_module_path;
  if (!platform::file_exists(path)) {
    show_message(s, "Módulo não liberado");
    return;
  }
  std::string why;
  platform::LibraryHandle lib = platform::load_library(path, &why);
  if (!lib) {
    log_line("ZQAUT", "extension module " + path + " cannot be loaded (" + why + ")");
    show_message(s, "Módulo não liberado");
    return;
  }
  // The cast fixes the signature, which nothing can check at run time: the module must export
  // exactly this form.
  auto entry = reinterpret_cast<ModuleEntry>(platform::find_symbol(lib, "ZQAUT0", &why));
  if (!entry) {
    log_line("ZQAUT", "extension module " + path + " has no entry ZQAUT0 (" + why + ")");
    platform::release_library(lib);
    show_message(s, "Módulo não liberado");
    return;
  }
  s.module_return_code = entry();
  // Released only after the call has returned, because the entry's code is mapped only while the
  // module is loaded.
  platform::release_library(lib);
}

}  // namespace zq::terminal
