#include "update_tables.h"

#include <string>
#include <vector>

#include "client_run.h"
#include "client_wait.h"
#include "import_table.h"
#include "script.h"
#include "table_state.h"
#include "text_bound.h"
#include "zq/client_outcome.h"
#include "zq/drive_lock.h"
#include "zq/error_report.h"
#include "zq/folder_join.h"
#include "zq/line_file.h"
#include "zq/platform.h"

namespace zq::transfer {
namespace {

constexpr std::string_view kWait = "CONTA-TEMPO";
constexpr std::string_view kRemoteStampFile = "SFTP.INI";

void report_stamp_file(const PathSettings& paths, FileStatus status) {
  if (status.is_serious()) report_file_error("stamp_file", paths.stamp_file, status);
}

// The server settings are checked once for the whole update: both of its
// scripts need them, and a refusal counts as a client that cannot be
// started.
AwaitedClient write_and_start_checked(const PathSettings& paths, const CheckedServer& server,
                                      const CommandLines& lines) {
  if (!server.values) return {refuse(server.refusal)};
  return write_and_start_awaited(paths, *server.values, lines);
}

// After the described pauses: the wait for a client that still runs. True
// when no client runs any more (or none was started).
bool client_done(LibraryScreen& screen, const AwaitedClient& client,
                 std::chrono::steady_clock::time_point started, std::vector<std::string> downloads) {
  if (client.reply != Reply::started) return true;
  return wait_while_running(screen, {client.run_id, started, std::move(downloads)});
}

// A client that this update did not start (one left running by an earlier
// update, whose terminal was ended) may still be downloading the text: its
// partial file names its process.
bool download_running(const PathSettings& paths, const ReferenceTable& table) {
  std::vector<std::string> names;
  if (platform::list_folder(paths.download_folder, &names) != 0) return false;
  const std::string prefix = std::string(table.text_name) + kPartFileTag;
  for (const std::string& name : names) {
    if (name.rfind(prefix, 0) != 0) continue;
    const long pid = process_id_of(std::string_view(name).substr(prefix.size()));
    if (pid > 0 && platform::process_running(pid)) return true;
  }
  return false;
}

}  // namespace

Reply update_tables(const Settings& settings, LibraryScreen& screen) {
  const PathSettings& paths = settings.paths;
  // The update rebuilds the tables and rewrites the stamps: never two at
  // once, never beside a terminal of the same drive other than the one
  // that called (which holds the lock already).
  DriveLock drive_lock;
  switch (drive_lock.take(paths.install_folder)) {
    case DriveLockOutcome::taken:
    case DriveLockOutcome::held_by_process: break;
    case DriveLockOutcome::in_use:
      return refuse("the tables are not updated: another program holds the drive lock " +
                    DriveLock::lock_path(paths.install_folder));
    case DriveLockOutcome::failed:
      return refuse("the tables are not updated: the drive lock cannot be taken");
  }
  // The update's clients run one at a time: while a client of an earlier
  // update still runs (a table still arriving), this one starts none and
  // counts as started; what that client brings is imported next time.
  std::vector<std::string> fetched = {std::string(kRemoteStampFile)};
  for (const ReferenceTable& table : kTables) fetched.emplace_back(table.text_name);
  for (const std::string& name : fetched)
    if (const long pid = running_client(client_outcome_path(paths.prg_folder, "GET", name))) {
      log_line(kLogSource, "a client of an earlier update (process " + std::to_string(pid) +
                               ", fetching " + name + ") still runs; no other is started");
      return Reply::started;
    }

  table_stamps installed = load_state(paths);
  (void)platform::delete_file(paths.stamp_file);

  const CheckedServer server = check_server_settings(settings);
  const std::string remote_at = server.values ? in_folder(server.values->home, "AT/") : std::string();

  CommandLines stamp_lines;
  stamp_lines.get({remote_at, kRemoteStampFile}, {paths.stamp_file, ""});
  auto started = std::chrono::steady_clock::now();
  const AwaitedClient stamp_client = write_and_start_checked(paths, server, stamp_lines);
  Reply reply = stamp_client.reply;
  screen.run(kWait);
  if (reply == Reply::not_started) return reply;
  // A stamp file that is still arriving is waited for; one whose client
  // stalled is not read (it may land at any moment).
  if (!client_done(screen, stamp_client, started, {paths.stamp_file})) return reply;
  if (!platform::file_exists(paths.stamp_file)) return reply;

  LineReader stamp_file(paths.stamp_file, sizeof(table_stamps));
  FileStatus st = stamp_file.open();
  report_stamp_file(paths, st);
  if (!st.is_ok()) return reply;
  table_stamps server_stamps;
  st = stamp_file.read({reinterpret_cast<char*>(&server_stamps), sizeof server_stamps});
  if (!st.is_ok()) {  // no line ("10"), or a read that failed
    report_stamp_file(paths, st);
    report_stamp_file(paths, stamp_file.close());
    return reply;
  }

  const auto selected = select_tables(server_stamps, installed);
  CommandLines table_lines;
  std::vector<std::string> downloads;
  for (std::size_t i = 0; i < kTableCount; ++i)
    if (selected[i]) {
      table_lines.get({remote_at, kTables[i].text_name}, {paths.download_folder, kTables[i].text_name});
      downloads.push_back(in_folder(paths.download_folder, kTables[i].text_name));
    }
  started = std::chrono::steady_clock::now();
  const AwaitedClient table_client = write_and_start_checked(paths, server, table_lines);
  reply = table_client.reply;
  screen.run(kWait);
  screen.run(kWait);
  // The tables still arriving are waited for; a text is imported (and
  // deleted) only once no download of it runs.
  const bool downloads_ended = client_done(screen, table_client, started, downloads);

  for (std::size_t i = 0; i < kTableCount; ++i) {
    const ReferenceTable& table = kTables[i];
    if ((selected[i] && !downloads_ended) || download_running(paths, table)) {
      log_line(kLogSource, std::string(table.text_name) +
                               " not imported: its download has not ended; kept for the next update");
      continue;
    }
    if (text_within_bounds(settings, table) && import_table(paths, table) && table.stamp >= 0)
      set_stamp(installed, table.stamp, stamp_of(server_stamps, table.stamp));
  }

  report_stamp_file(paths, stamp_file.close());
  save_state(paths, installed);
  return reply;
}

}  // namespace zq::transfer
