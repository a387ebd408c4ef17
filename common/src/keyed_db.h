// The SQLite connection of one keyed file, shared by its record access
// (keyed_file.cpp) and its bulk build (keyed_bulk.cpp): opening, running
// and preparing statements with their failures logged and turned into
// statuses, and the build file that replaces the file at the end.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "file_errors.h"
#include "zq/file_status.h"

namespace zq::detail {

class KeyedDb {
 public:
  // `path` is the system path (for log lines), `host` the host path.
  KeyedDb(const std::string& path, const std::string& host) : path_(path), host_(host) {}
  ~KeyedDb() { close(); }
  KeyedDb(const KeyedDb&) = delete;
  KeyedDb& operator=(const KeyedDb&) = delete;

  FileStatus open(const std::string& file, int flags);
  void close();
  sqlite3* handle() const { return db_; }
  bool is_open() const { return db_ != nullptr; }

  // The status of SQLite result `rc` at `stage`, logged when serious.
  FileStatus fail(int rc, SqliteStage stage, std::string_view what);
  // The status of a failed OS call; a missing folder is "30".
  FileStatus fail_errno(int err, std::string_view what);
  FileStatus exec(const std::string& sql, SqliteStage stage = SqliteStage::operation);
  // The first column of the first row of `sql` as text ("" on failure).
  std::string query_text(const char* sql);
  // Prepares `sql` into `slot` once (kept until finalized); nullptr with
  // `status` set when it cannot be prepared.
  sqlite3_stmt* prepare(sqlite3_stmt*& slot, const std::string& sql, FileStatus& status);

  // The build file beside the file: its name; started empty (the remains
  // of an earlier build removed) and opened; and, finished and closed,
  // synced and renamed over the file, the folder synced after (or, not
  // `synced`, only renamed: for a scratch file).
  std::string build_name() const { return host_ + ".build"; }
  FileStatus open_build();
  FileStatus replace_with_build(bool synced = true);
  void remove_build();

  const std::string& path() const { return path_; }
  const std::string& host() const { return host_; }

 private:
  const std::string& path_;
  const std::string& host_;
  sqlite3* db_ = nullptr;
};

// The folder part of a host path ("." when none).
std::string folder_of(const std::string& host);

}  // namespace zq::detail
