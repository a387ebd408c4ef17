#include "reinstallation.h"

#include <cstring>

#include "show_screen.h"
#include "zq/field.h"

namespace zq::terminal {

void reinstall(TerminalState& s) {
  std::memcpy(s.block.install_provider_codes, s.settings_copy.provider_codes, sizeof s.settings_copy.provider_codes);
  show_screen(s, "INI-TELA");
  show_screen(s, "FIM-TELA");
  RelativeFile& f = s.files.settings;
  if (check(f.open(OpenMode::input_output), kSettingsFileName, f.path()).is_serious()) return;
  // The record as the file holds it now: start-up has rewritten its date
  // since the copy was taken.
  terminal_settings_record record = s.settings_copy;
  const FileStatus read = check(f.read(1, record_bytes(record)), kSettingsFileName, f.path());
  std::memcpy(record.provider_codes, s.block.install_provider_codes, sizeof record.provider_codes);
  // No record 1 (the file lost it): it is written.
  const FileStatus written = read.is_ok()
                                 ? check(f.rewrite(1, record_bytes(record)), kSettingsFileName, f.path())
                                 : check(f.write(1, record_bytes(record)), kSettingsFileName, f.path());
  (void)check(f.close(), kSettingsFileName, f.path());
  if (written.is_ok()) std::memcpy(s.settings_copy.provider_codes, record.provider_codes, sizeof record.provider_codes);
}

}  // namespace zq::terminal
