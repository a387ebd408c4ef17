#include "keyed_db.h"

#include <cerrno>

#include "zq/error_report.h"
#include "zq/platform.h"

namespace zq::detail {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// A journal left beside a replaced file would be played back into its
// successor, so it goes with the old file.
void remove_side_files(const std::string& host) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) (void)platform::delete_file(host + suffix);
}

}  // namespace

std::string folder_of(const std::string& host) {
  const auto slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

FileStatus KeyedDb::fail(int rc, SqliteStage stage, std::string_view what) {
  const FileStatus st = status_from_sqlite(rc, stage);
  if (st.is_serious()) {
    const char* msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    log_line("keyed file", path_ + " (" + host_ + "): " + std::string(what) + ": " + msg +
                               " -> status " + std::string(st.code()));
  }
  return st;
}

FileStatus KeyedDb::fail_errno(int err, std::string_view what) {
  const FileStatus st = status_from_errno(err, true);
  log_line("keyed file", path_ + " (" + host_ + "): " + std::string(what) + ": " +
                             platform::describe(err) + " -> status " + std::string(st.code()));
  return st;
}

FileStatus KeyedDb::open(const std::string& file, int flags) {
  // Never through a link planted under the file's name.
  const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                 flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) {
    const FileStatus st = fail(rc, SqliteStage::open_check, "open");
    close();
    return st;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  return FileStatus::ok();
}

void KeyedDb::close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

FileStatus KeyedDb::exec(const std::string& sql, SqliteStage stage) {
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? FileStatus::ok() : fail(rc, stage, sql.substr(0, 40));
}

std::string KeyedDb::query_text(const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (text) out = text;
  }
  sqlite3_finalize(stmt);
  return out;
}

sqlite3_stmt* KeyedDb::prepare(sqlite3_stmt*& slot, const std::string& sql, FileStatus& status) {
  if (!slot) {
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &slot, nullptr);
    if (rc != SQLITE_OK) {
      status = fail(rc, SqliteStage::operation, "prepare");
      sqlite3_finalize(slot);
      slot = nullptr;
    }
  }
  return slot;
}

// The database is created as a new file of the owner only (the tables hold
// personal data; SQLite gives its journals the same bits). A name taken
// again between the removal and the creation is refused.
FileStatus KeyedDb::open_build() {
  platform::FileInfo info;
  if (platform::Errno err = platform::file_info(folder_of(host_), &info)) return fail_errno(err, "folder");
  if (info.kind != platform::FileKind::folder) return fail_errno(ENOTDIR, "folder");
  remove_build();
  platform::File created;
  if (platform::Errno err = created.open(build_name(), platform::Access::create_new))
    return fail_errno(err, "create");
  (void)created.close();
  return open(build_name(), SQLITE_OPEN_READWRITE);
}

FileStatus KeyedDb::replace_with_build(bool synced) {
  if (!synced) {
    remove_side_files(host_);
    if (platform::Errno err = platform::rename_file(build_name(), host_)) return fail_errno(err, "rename");
    return FileStatus::ok();
  }
  // The build is on disk before the old file's side files go: should that
  // fail, the old file keeps its journal.
  platform::File build;
  platform::Errno err = build.open(build_name(), platform::Access::read_write);
  if (err == 0) err = build.sync();
  if (err == 0) err = build.close();
  if (err != 0) return fail_errno(err, "sync");
  remove_side_files(host_);
  platform::ReplaceStep step{};
  err = platform::replace_file(build_name(), host_, &step);
  if (err != 0) {
    return fail_errno(err, step == platform::ReplaceStep::sync     ? "sync"
                           : step == platform::ReplaceStep::rename ? "rename"
                                                                   : "sync folder");
  }
  return FileStatus::ok();
}

void KeyedDb::remove_build() { (void)platform::delete_file(build_name()); }

}  // namespace zq::detail
