#include "startup.h"

#include <cstring>
#include <string>

#include "confirmation.h"
#include "show_screen.h"
#include "transfer_call.h"
#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/platform.h"

namespace zq::terminal {
namespace {

// Installation: the providers that may use this terminal, written as
// record 1 of a new settings file.
void install(TerminalState& s) {
  show_screen(s, "INI-TELA");
  show_screen(s, "FIM-TELA");
  terminal_settings_record record;
  fill(span(record.last_update_date), '0');
  std::memcpy(record.provider_codes, s.block.install_provider_codes, sizeof record.provider_codes);
  fill(span(record.reserved), '0');
  RelativeFile& f = s.files.settings;
  if (check(f.open(OpenMode::output), kSettingsFileName, f.path()).is_serious()) return;
  (void)check(f.write(1, record_bytes(record)), kSettingsFileName, f.path());
  (void)check(f.close(), kSettingsFileName, f.path());
}

// The installation folder must exist; the work folders are created when
// missing, in order. False ends the program without a message.
bool check_folders(const PathSettings& paths) {
  if (platform::change_folder(paths.install_folder) != 0) {
    log_line("ZQAUT", "installation folder " + paths.install_folder + " does not exist; ending");
    return false;
  }
  for (const std::string& folder : paths.work_folders) {
    if (platform::change_folder(folder) == 0) continue;
    if (platform::create_folder(folder) != 0) {
      log_line("ZQAUT", "work folder " + folder + " is missing and cannot be created; ending");
      return false;
    }
  }
  return true;
}

// HON.DTA is never created by the confirmation, so that confirmed
// procedures are not lost for want of it start-up creates it empty when
// it is absent. A file that exists but does not open as HON.DTA is left
// as it is and reported.
void ensure_confirmed_file(TerminalState& s) {
  KeyedFile& f = s.files.confirmed;
  const FileStatus opened = f.open(OpenMode::input_output);
  if (opened.is_ok()) {
    (void)f.close();
  } else if (opened == FileStatus::no_file()) {
    if (check(f.open(OpenMode::output), kConfirmedFileName, f.path()).is_ok()) {
      (void)check(f.close(), kConfirmedFileName, f.path());
      log_line("ZQAUT", "created an empty " + f.path());
    }
  } else {
    report_file_error(kConfirmedFileName, f.path(), opened);
  }
}

// Opens the settings file for input and output and reads record 1 into
// `record`. False when the file did not open (already reported); the
// file is then not touched again.
bool open_settings_record(RelativeFile& f, terminal_settings_record& record, FileStatus& read) {
  if (check(f.open(OpenMode::input_output), kSettingsFileName, f.path()).is_serious()) return false;
  read = check(f.read(1, record_bytes(record)), kSettingsFileName, f.path());
  return true;
}

void take_provider_list(TerminalState& s) {
  RelativeFile& f = s.files.settings;
  terminal_settings_record record = s.settings_copy;
  FileStatus read;
  if (!open_settings_record(f, record, read)) return;
  // Record 1 missing ("23"): no provider list, so no provider is accepted.
  if (read.is_ok()) s.settings_copy = record;
  (void)check(f.close(), kSettingsFileName, f.path());
}

void rewrite_update_date(TerminalState& s) {
  RelativeFile& f = s.files.settings;
  terminal_settings_record record = s.settings_copy;
  FileStatus read;
  if (!open_settings_record(f, record, read)) return;
  copy(record.last_update_date, s.run_date);
  (void)check(f.rewrite(1, record_bytes(record)), kSettingsFileName, f.path());
  (void)check(f.close(), kSettingsFileName, f.path());
}

// One terminal per drive: a second one would share the work file, the
// settings file and the table update with the first.
StartOutcome take_drive(TerminalState& s) {
  switch (s.drive_lock.take(s.paths.install_folder)) {
    case DriveLockOutcome::taken:
    case DriveLockOutcome::held_by_process: return StartOutcome::ready;
    case DriveLockOutcome::in_use: {
      const long holder = DriveLock::holder(s.paths.install_folder);
      log_line("ZQAUT", "another terminal" +
                            (holder > 0 ? " (process " + std::to_string(holder) + ")" : "") +
                            " runs on this drive (" +
                            DriveLock::lock_path(s.paths.install_folder) + " is locked); ending");
      show_message(s, "Terminal já em uso neste computador");
      return StartOutcome::in_use;
    }
    case DriveLockOutcome::failed: break;
  }
  // Without its folder the installation is missing: the folder check ends
  // the program silently, as without a lock.
  if (!platform::file_exists(s.paths.install_folder)) return StartOutcome::ready;
  log_line("ZQAUT", "the drive lock cannot be taken; ending");
  return StartOutcome::ended;
}

}  // namespace

StartOutcome start_up(TerminalState& s) {
  s.initialise();
  if (!start_screen_set(s)) return StartOutcome::ended;
  const StartOutcome drive = take_drive(s);
  if (drive != StartOutcome::ready) return drive;
  const std::string refusal = refusal_message(s.installation_refusal);
  if (!refusal.empty()) show_message(s, refusal);
  put_text(span(s.run_date), platform::local_date());

  if (!platform::file_exists(s.paths.state_file)) install(s);
  if (!check_folders(s.paths)) return StartOutcome::ended;
  ensure_confirmed_file(s);
  record_left_confirmation_answers(s);
  take_provider_list(s);

  if (view(s.settings_copy.last_update_date) != view(s.run_date)) {
    if (call_transfer_library(s, '4', "") == '9') {
      show_message(s, "Sem conexão com o servidor central");
      return StartOutcome::ended;
    }
  }
  rewrite_update_date(s);
  return StartOutcome::ready;
}

}  // namespace zq::terminal
