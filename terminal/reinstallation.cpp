#include "reinstallation.h"

#include <cstring>

#include "show_screen.h"
#include "zq/field.h"

namespace zq::terminal {

void reinstall(TerminalState& s) {
  std::memcpy(s.block.install_provider_codes, s.settings_copy.provider_codes, sizeof s.settings_copy.provider_codes);
  show_screen(s, "INI-TELA");
  show_screen(s, "FIM-TELA");
  terminal_settings_record record = s.settings_copy;
  std::memcpy(record.provider_codes, s.block.install_provider_codes, sizeof record.provider_codes);
  RelativeFile& f = s.files.settings;
  if (check(f.open(OpenMode::input_output), kSettingsFileName, f.path()).is_serious()) return;
  FileStatus written = check(f.rewrite(1, record_bytes(record)), kSettingsFileName, f.path());
  // No record 1 yet (the file lost it): it is written.
  if (written.is_key_failure()) written = check(f.write(1, record_bytes(record)), kSettingsFileName, f.path());
  (void)check(f.close(), kSettingsFileName, f.path());
  if (written.is_ok()) s.settings_copy = record;
}

}  // namespace zq::terminal
