/*
 * Binds each of the terminal's files to its path and record layout, closes those still open at the
 * end, and passes file statuses on to the error report.
 */
#include "terminal_files.h"

#include "zq/error_report.h"
#include "zq/keyed_layout.h"
#include "zq/records.h"

namespace zq::terminal {

TerminalFiles::TerminalFiles(const PathSettings& paths)
    : settings(paths.terminal_settings_file, sizeof(terminal_settings_record)),
      beneficiaries(in_folder(paths.tables_folder, "BEN.DTA"), layouts::beneficiaries),
      amb(in_folder(paths.tables_folder, "AMB.DTA"), layouts::amb),
      tuss(in_folder(paths.tables_folder, "TUS.DTA"), layouts::tuss),
      links(in_folder(paths.tables_folder, "TXA.DTA"), layouts::tuss_amb_links),
      confirmed(in_folder(paths.tables_folder, "HON.DTA"), layouts::confirmed),
      work(paths.work_file_path, layouts::work_file) {}

void TerminalFiles::close_all() {
  if (settings.is_open()) (void)check(settings.close(), kSettingsFileName, settings.path());
  for (KeyedFile* f : {&beneficiaries, &amb, &tuss, &links, &confirmed})
    if (f->is_open()) (void)f->close();  // statuses kept, not looked at
  if (work.is_open()) (void)check_work(work, work.close());
  // The exchange files are optional objects, so each is tested for existence before it is asked
  // whether it is open.
  if (exchange_in && exchange_in->is_open())
    (void)check(exchange_in->close(), kExchangeFileName, exchange_in->path());
  if (exchange_out && exchange_out->is_open())
    (void)check(exchange_out->close(), kExchangeFileName, exchange_out->path());
}

FileStatus check(FileStatus status, std::string_view file_name, std::string_view path) {
  // Status "23" comes back without a report, while "30" is reported first; both return unchanged,
  // so the caller still decides what to do.
  if (status.is_serious()) report_file_error(file_name, path, status);
  return status;
}

}  // namespace zq::terminal
