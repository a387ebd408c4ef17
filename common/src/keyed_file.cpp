// Keyed files on SQLite. The schema is in keyed_schema.cpp and
// docs/keyed-files.md; SQLite result codes become statuses only in
// status_from_sqlite().
#include "zq/keyed_file.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "bulk_stage.h"
#include "file_errors.h"
#include "keyed_schema.h"
#include "zq/drive_path.h"
#include "zq/error_report.h"
#include "zq/platform.h"

namespace zq {

using detail::SqliteStage;
using detail::status_from_errno;
using detail::status_from_sqlite;

namespace {

constexpr int kBusyTimeoutMs = 5000;
// Pages of 4 KiB keep small files small; a large table is built with 16 KiB
// pages, which make both its bulk build and random reads by key faster
// (measured with bench/common).
constexpr int kSmallPageSize = 4096;
constexpr int kLargePageSize = 16384;
constexpr std::size_t kLargeTableBytes = 4u << 20;

constexpr const char* kReadMap = "PRAGMA mmap_size=1073741824";

// The name beside the final file under which a replacement is built.
std::string build_name(const std::string& host) { return host + ".build"; }

std::string folder_of(const std::string& host) {
  const auto slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

// A journal left beside a replaced file would be played back into its
// successor, so it goes with the old file.
void remove_side_files(const std::string& host) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) (void)platform::delete_file(host + suffix);
}

}  // namespace

class KeyedFile::Impl {
 public:
  Impl(std::string path, const KeyedLayout& layout) : path_(std::move(path)), layout_(layout) {}
  ~Impl() { (void)abandon(); }

  FileStatus open(OpenMode mode, bool read_only = false);
  FileStatus open_bulk();
  FileStatus close();
  FileStatus abandon();
  bool is_open() const { return mode_ != Mode::closed; }
  FileStatus read(int key, std::span<char> record);
  FileStatus start(int key, Position how, std::span<const char> record);
  FileStatus read_next(std::span<char> record);
  FileStatus write(std::span<const char> record);
  FileStatus rewrite(std::span<const char> record);
  FileStatus remove(std::span<const char> record);

  const std::string& path() const { return path_; }

 private:
  enum class Mode { closed, input, output, input_output, bulk };
  // Where read_next goes on from: nowhere; the first record whose key is
  // >= or > pos_value_; the first after (pos_value_, pos_seq_).
  enum class Pos { none, from_ge, from_gt, after };

  bool readable() const { return mode_ == Mode::input || mode_ == Mode::input_output; }
  bool writable() const { return mode_ == Mode::output || mode_ == Mode::input_output; }

  FileStatus fail(int rc, SqliteStage stage, std::string_view what);
  FileStatus fail_errno(int err, std::string_view what);
  FileStatus check_area(std::size_t size);
  FileStatus check_key(int key);
  FileStatus open_db(const std::string& host, int flags);
  FileStatus check_layout();
  FileStatus exec(const std::string& sql, SqliteStage stage = SqliteStage::operation);
  // The first column of the first row of `sql` as text ("" on failure).
  std::string pragma_text(const char* sql);
  FileStatus open_build();
  FileStatus create_empty();
  FileStatus finish_bulk();
  FileStatus replace_with_build();
  void close_db();

  sqlite3_stmt* prepare(sqlite3_stmt*& slot, const std::string& sql, FileStatus& status);
  std::string_view key_of(int key, const char* record);
  void bind_keys(sqlite3_stmt* stmt, const char* record, int first_param);
  FileStatus duplicate_alternate(const char* record, FileStatus ok);
  FileStatus next_sequence();
  FileStatus run_change(sqlite3_stmt* stmt, std::string_view what);

  void drop_cursor();
  FileStatus open_cursor();
  FileStatus step_cursor();
  void copy_record(sqlite3_stmt* stmt, int column, std::span<char> record);

  std::string path_;
  KeyedLayout layout_;
  std::string host_;
  Mode mode_ = Mode::closed;
  sqlite3* db_ = nullptr;
  std::unique_ptr<detail::BulkStage> stage_;

  sqlite3_stmt* read_eq_[kMaxKeys] = {};
  sqlite3_stmt* from_ge_[kMaxKeys] = {};
  sqlite3_stmt* from_gt_[kMaxKeys] = {};
  sqlite3_stmt* after_[kMaxKeys] = {};
  sqlite3_stmt* count_eq_[kMaxKeys] = {};
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;

  Pos pos_ = Pos::none;
  int pos_key_ = 0;
  std::string pos_value_;
  sqlite3_int64 pos_seq_ = 0;
  // The statement stepped to the next record to return (cursor_row_), or
  // run to its end; valid while no write came between.
  sqlite3_stmt* cursor_ = nullptr;
  bool cursor_row_ = false;
  std::uint64_t generation_ = 0;
  std::uint64_t cursor_generation_ = 0;
  sqlite3_int64 next_seq_ = 0;  // 0: not yet known
  std::string key_buf_[kMaxKeys];
};

// ---- errors ---------------------------------------------------------------

FileStatus KeyedFile::Impl::fail(int rc, SqliteStage stage, std::string_view what) {
  const FileStatus st = status_from_sqlite(rc, stage);
  if (st.is_serious()) {
    const char* msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    log_line("keyed file", path_ + " (" + host_ + "): " + std::string(what) + ": " + msg +
                               " -> status " + std::string(st.code()));
  }
  return st;
}

// A missing folder, met while a file is being made, is "30".
FileStatus KeyedFile::Impl::fail_errno(int err, std::string_view what) {
  const FileStatus st = status_from_errno(err, true);
  log_line("keyed file", path_ + " (" + host_ + "): " + std::string(what) + ": " +
                             platform::describe(err) + " -> status " + std::string(st.code()));
  return st;
}

FileStatus KeyedFile::Impl::check_area(std::size_t size) {
  if (size == layout_.record_length) return FileStatus::ok();
  log_line("keyed file", path_ + ": record area of " + std::to_string(size) +
                             " bytes for records of " + std::to_string(layout_.record_length));
  return FileStatus::io_error();
}

FileStatus KeyedFile::Impl::check_key(int key) {
  if (key >= 0 && key < layout_.key_count) return FileStatus::ok();
  log_line("keyed file", path_ + ": no key number " + std::to_string(key));
  return FileStatus::io_error();
}

// ---- statements -----------------------------------------------------------

sqlite3_stmt* KeyedFile::Impl::prepare(sqlite3_stmt*& slot, const std::string& sql,
                                       FileStatus& status) {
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

FileStatus KeyedFile::Impl::exec(const std::string& sql, SqliteStage stage) {
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? FileStatus::ok() : fail(rc, stage, sql.substr(0, 40));
}

std::string KeyedFile::Impl::pragma_text(const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (text) out = text;
  }
  sqlite3_finalize(stmt);
  return out;
}

std::string_view KeyedFile::Impl::key_of(int key, const char* record) {
  const KeyDef& def = layout_.keys[key];
  if (detail::contiguous(def)) return {record + def.segments[0].offset, def.segments[0].length};
  std::string& buf = key_buf_[key];
  buf.resize(def.length());
  detail::gather_key(def, record, buf.data());
  return buf;
}

// Binds k0 to `first_param` and k1.. to the parameters after the record's.
void KeyedFile::Impl::bind_keys(sqlite3_stmt* stmt, const char* record, int first_param) {
  for (int k = 0; k < layout_.key_count; ++k) {
    const std::string_view v = key_of(k, record);
    const int param = k == 0 ? first_param : first_param + 2 + k;
    // A split key's value lives in a buffer that the next record reuses.
    sqlite3_bind_blob(stmt, param, v.data(), static_cast<int>(v.size()),
                      detail::contiguous(layout_.keys[k]) ? SQLITE_STATIC : SQLITE_TRANSIENT);
  }
}

void KeyedFile::Impl::copy_record(sqlite3_stmt* stmt, int column, std::span<char> record) {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
  const std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
  const std::size_t take = n < record.size() ? n : record.size();
  if (take) std::memcpy(record.data(), data, take);
  if (take < record.size()) std::memset(record.data() + take, ' ', record.size() - take);
}

// ---- open and close -------------------------------------------------------

FileStatus KeyedFile::Impl::open_db(const std::string& host, int flags) {
  // Never through a link planted under the file's name.
  const int rc = sqlite3_open_v2(host.c_str(), &db_,
                                 flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) {
    const FileStatus st = fail(rc, SqliteStage::open_check, "open");
    close_db();
    return st;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  return FileStatus::ok();
}

FileStatus KeyedFile::Impl::check_layout() {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT format, record_length, key_layout FROM meta", -1, &stmt,
                              nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(rc, SqliteStage::open_check, "layout");
  }
  rc = sqlite3_step(stmt);
  bool same = false;
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
    same = sqlite3_column_int(stmt, 0) == detail::kKeyedFormat &&
           sqlite3_column_int(stmt, 1) == layout_.record_length && text &&
           detail::layout_text(layout_) == text;
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(rc, SqliteStage::open_check, "layout");
  if (!same) {
    log_line("keyed file", path_ + " (" + host_ + "): not a keyed file of layout " +
                               detail::layout_text(layout_));
    return FileStatus::wrong_layout();
  }
  return FileStatus::ok();
}

void KeyedFile::Impl::close_db() {
  drop_cursor();
  for (std::size_t k = 0; k < kMaxKeys; ++k) {
    for (sqlite3_stmt** s : {&read_eq_[k], &from_ge_[k], &from_gt_[k], &after_[k], &count_eq_[k]}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
  }
  for (sqlite3_stmt** s : {&insert_, &update_, &delete_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Starts a new build beside the file: removes the remains of an earlier
// one and creates the database as a new file of the owner only (the tables
// hold personal data; SQLite gives its journals the same bits). A name
// taken again between the removal and the creation is refused.
FileStatus KeyedFile::Impl::open_build() {
  const std::string folder = folder_of(host_);
  platform::FileInfo info;
  if (platform::Errno err = platform::file_info(folder, &info)) return fail_errno(err, "folder");
  if (info.kind != platform::FileKind::folder) return fail_errno(ENOTDIR, "folder");
  const std::string build = build_name(host_);
  (void)platform::delete_file(build);
  platform::File created;
  if (platform::Errno err = created.open(build, platform::Access::create_new))
    return fail_errno(err, "create");
  (void)created.close();
  return open_db(build, SQLITE_OPEN_READWRITE);
}

// Builds an empty file under the build name and renames it over the file.
FileStatus KeyedFile::Impl::create_empty() {
  const std::string build = build_name(host_);
  FileStatus st = open_build();
  if (!st.is_ok()) return st;
  st = exec("PRAGMA page_size=" + std::to_string(kSmallPageSize));
  if (st.is_ok()) st = exec("BEGIN");
  if (st.is_ok()) st = exec(detail::schema_sql(layout_) + detail::index_sql(layout_));
  if (st.is_ok()) st = exec(detail::meta_sql(layout_));
  if (st.is_ok()) st = exec("COMMIT");
  close_db();
  if (st.is_ok()) st = replace_with_build();
  if (!st.is_ok()) (void)platform::delete_file(build);
  return st;
}

// Syncs the finished build, renames it over the file and syncs the folder.
FileStatus KeyedFile::Impl::replace_with_build() {
  // The build is on disk before the old file's side files go: should that
  // fail, the old file keeps its journal.
  platform::File build;
  platform::Errno err = build.open(build_name(host_), platform::Access::read_write);
  if (err == 0) err = build.sync();
  if (err == 0) err = build.close();
  if (err != 0) return fail_errno(err, "sync");
  remove_side_files(host_);
  platform::ReplaceStep step{};
  err = platform::replace_file(build_name(host_), host_, &step);
  if (err != 0) {
    return fail_errno(err, step == platform::ReplaceStep::sync     ? "sync"
                           : step == platform::ReplaceStep::rename ? "rename"
                                                                   : "sync folder");
  }
  return FileStatus::ok();
}

FileStatus KeyedFile::Impl::open(OpenMode mode, bool read_only) {
  if (is_open()) return FileStatus::already_open();
  host_ = zq::host_path(path_);
  FileStatus st;
  if (mode == OpenMode::output) {
    st = create_empty();
    if (!st.is_ok()) return st;
  } else {
    if (platform::is_link(host_)) {
      log_line("keyed file", path_ + " (" + host_ +
                                 ") is a symbolic link: refused, nothing is read or written "
                                 "through it");
      return FileStatus::not_permitted();
    }
    platform::FileInfo info;
    if (platform::Errno err = platform::file_info(host_, &info))
      return err == ENOENT || err == ENOTDIR ? FileStatus::no_file() : fail_errno(err, "open");
    if (info.kind != platform::FileKind::regular) {
      log_line("keyed file", path_ + " (" + host_ + "): not a regular file");
      return FileStatus::wrong_layout();
    }
  }
  const bool input = mode == OpenMode::input;
  // Opened for writing where the file allows it even for input, so that a
  // journal left by a crashed writer can be rolled back; input refuses
  // writes with query_only.
  st = open_db(host_, read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
  if (!st.is_ok()) return st;
  if (input) st = exec("PRAGMA query_only=1");
  if (st.is_ok()) st = check_layout();
  if (st.is_ok() && !input && sqlite3_db_readonly(db_, "main") == 1) {
    log_line("keyed file", path_ + " (" + host_ + "): file is read-only");
    st = FileStatus::not_permitted();
  }
  // Reads through a memory map: no system call for a page that is cached.
  if (st.is_ok()) st = exec(kReadMap);
  // Input holds its read lock from the next read to close: each read then
  // costs no locking and no check for changes by another process (files are
  // replaced by rename, not rewritten in place while a reader has them). A
  // file still in WAL mode (its writer is open, or was killed) is read with
  // the usual locking.
  if (st.is_ok() && input && pragma_text("PRAGMA journal_mode") != "wal")
    st = exec("PRAGMA locking_mode=EXCLUSIVE");
  // Input-output commits each write to the write-ahead log: committed data
  // is in the file system before the write returns, so it survives a crash
  // of the process, without a sync per write; the log is synced at each
  // checkpoint and folded into the file at close.
  if (st.is_ok() && mode == OpenMode::input_output)
    st = exec(pragma_text("PRAGMA journal_mode=WAL") == "wal" ? "PRAGMA synchronous=NORMAL"
                                                             : "PRAGMA synchronous=FULL");
  if (st.is_ok() && mode == OpenMode::output) st = exec("BEGIN");
  if (!st.is_ok()) {
    close_db();
    return st;
  }
  mode_ = input ? Mode::input : mode == OpenMode::output ? Mode::output : Mode::input_output;
  // Without a start, read_next reads in prime-key order from the first.
  pos_ = Pos::from_ge;
  pos_key_ = 0;
  pos_value_.clear();
  next_seq_ = mode == OpenMode::output ? 1 : 0;
  return FileStatus::ok();
}

FileStatus KeyedFile::Impl::open_bulk() {
  if (is_open()) return FileStatus::already_open();
  host_ = zq::host_path(path_);
  const std::string build = build_name(host_);
  FileStatus st = open_build();
  if (!st.is_ok()) return st;
  // The build is a private file until it is renamed into place, synced once
  // before that: no journal and no syncs while it grows. Its tables are made
  // at close, when the page size can suit the number of records.
  st = exec("PRAGMA journal_mode=OFF;PRAGMA synchronous=OFF;PRAGMA locking_mode=EXCLUSIVE;"
            "PRAGMA temp_store=FILE");
  if (!st.is_ok()) {
    close_db();
    (void)platform::delete_file(build);
    return st;
  }
  stage_ = std::make_unique<detail::BulkStage>(layout_);
  mode_ = Mode::bulk;
  pos_ = Pos::none;
  return FileStatus::ok();
}

FileStatus KeyedFile::Impl::finish_bulk() {
  const bool large = stage_->size() * layout_.record_length >= kLargeTableBytes;
  // A 32 MB page cache, set after the page size: set before it, the cache
  // was measured to grow with the whole build (240 MB instead of 150 MB
  // peak for a million records).
  FileStatus st =
      exec("PRAGMA page_size=" + std::to_string(large ? kLargePageSize : kSmallPageSize) +
           ";PRAGMA cache_size=-32768");
  // The tables first, then all records in one transaction.
  if (st.is_ok()) st = exec(detail::schema_sql(layout_));
  if (st.is_ok()) st = exec("BEGIN");
  // Many rows a statement: the per-statement work is a large part of the
  // cost of a row.
  constexpr int kRows = 64;
  const int columns = detail::insert_columns(layout_);
  sqlite3_stmt* batch = nullptr;
  sqlite3_stmt* ins = nullptr;
  if (st.is_ok()) prepare(batch, detail::insert_sql(layout_, kRows), st);
  if (st.is_ok()) prepare(ins, detail::insert_sql(layout_, 1), st);
  if (st.is_ok()) {
    const std::vector<std::uint32_t> order = stage_->prime_order();
    for (std::size_t done = 0; done < order.size() && st.is_ok();) {
      const bool full = order.size() - done >= kRows;
      sqlite3_stmt* stmt = full ? batch : ins;
      const int rows = full ? kRows : 1;
      for (int r = 0; r < rows; ++r) {
        const std::uint32_t i = order[done + static_cast<std::size_t>(r)];
        const char* rec = stage_->record(i);
        const int base = r * columns + 1;
        bind_keys(stmt, rec, base);
        sqlite3_bind_int64(stmt, base + 1, static_cast<sqlite3_int64>(i) + 1);
        sqlite3_bind_blob(stmt, base + 2, rec, layout_.record_length, SQLITE_STATIC);
      }
      const int rc = sqlite3_step(stmt);
      sqlite3_reset(stmt);
      if (rc != SQLITE_DONE) st = fail(rc, SqliteStage::operation, "bulk insert");
      done += static_cast<std::size_t>(rows);
    }
  }
  sqlite3_finalize(batch);
  sqlite3_finalize(ins);
  stage_.reset();  // the records are in the file now: free them before indexing
  if (st.is_ok()) st = exec(detail::index_sql(layout_));
  if (st.is_ok()) st = exec(detail::meta_sql(layout_));
  if (st.is_ok()) st = exec("COMMIT");
  close_db();
  if (st.is_ok()) st = replace_with_build();
  if (!st.is_ok()) (void)platform::delete_file(build_name(host_));
  return st;
}

FileStatus KeyedFile::Impl::close() {
  if (!is_open()) return FileStatus::not_open();
  drop_cursor();
  FileStatus st;
  if (mode_ == Mode::bulk) {
    st = finish_bulk();
  } else {
    if (mode_ == Mode::output) {
      st = exec("COMMIT");
      if (!st.is_ok()) (void)exec("ROLLBACK");
    }
    // Folds the write-ahead log into the file and leaves it a single file
    // again (it stays in WAL mode while another connection has it open).
    if (mode_ == Mode::input_output) (void)pragma_text("PRAGMA journal_mode=DELETE");
    close_db();
  }
  mode_ = Mode::closed;
  pos_ = Pos::none;
  stage_.reset();
  return st;
}

FileStatus KeyedFile::Impl::abandon() {
  if (mode_ != Mode::bulk) return is_open() ? close() : FileStatus::ok();
  drop_cursor();
  stage_.reset();
  close_db();
  (void)platform::delete_file(build_name(host_));
  mode_ = Mode::closed;
  pos_ = Pos::none;
  return FileStatus::ok();
}

// ---- reading --------------------------------------------------------------

void KeyedFile::Impl::drop_cursor() {
  if (cursor_) sqlite3_reset(cursor_);
  cursor_ = nullptr;
  cursor_row_ = false;
}

FileStatus KeyedFile::Impl::step_cursor() {
  const int rc = sqlite3_step(cursor_);
  if (rc == SQLITE_ROW) {
    cursor_row_ = true;
    return FileStatus::ok();
  }
  cursor_row_ = false;
  sqlite3_reset(cursor_);  // releases the read lock; cursor_ stays as "at the end"
  return rc == SQLITE_DONE ? FileStatus::ok() : fail(rc, SqliteStage::operation, "read");
}

// Runs the query that gives the records from the position on, and steps
// it to the first of them.
FileStatus KeyedFile::Impl::open_cursor() {
  drop_cursor();
  const std::string k = detail::key_column(pos_key_);
  const bool unique = detail::unique_key(layout_, pos_key_);
  const std::string select = "SELECT " + k + ", seq, record FROM records WHERE ";
  const std::string order = unique ? " ORDER BY " + k : " ORDER BY " + k + ", seq";
  FileStatus st;
  sqlite3_stmt* stmt = nullptr;
  switch (pos_) {
    case Pos::none:
      return FileStatus::no_position();
    case Pos::from_ge:
      stmt = prepare(from_ge_[pos_key_], select + k + " >= ?1" + order, st);
      break;
    case Pos::from_gt:
      stmt = prepare(from_gt_[pos_key_], select + k + " > ?1" + order, st);
      break;
    case Pos::after:
      stmt = unique ? prepare(from_gt_[pos_key_], select + k + " > ?1" + order, st)
                    : prepare(after_[pos_key_], select + "(" + k + ", seq) > (?1, ?2)" + order, st);
      break;
  }
  if (!stmt) return st;
  if (pos_value_.empty())
    sqlite3_bind_zeroblob(stmt, 1, 0);
  else
    sqlite3_bind_blob(stmt, 1, pos_value_.data(), static_cast<int>(pos_value_.size()),
                      SQLITE_TRANSIENT);  // pos_value_ changes while the cursor runs
  if (pos_ == Pos::after && !unique) sqlite3_bind_int64(stmt, 2, pos_seq_);
  cursor_ = stmt;
  cursor_generation_ = generation_;
  st = step_cursor();
  if (!st.is_ok()) drop_cursor();
  return st;
}

FileStatus KeyedFile::Impl::read(int key, std::span<char> record) {
  if (!readable()) return FileStatus::not_open_input();
  if (FileStatus st = check_area(record.size()); !st.is_ok()) return st;
  if (FileStatus st = check_key(key); !st.is_ok()) return st;
  drop_cursor();
  pos_ = Pos::none;
  const std::string value(key_of(key, record.data()));
  FileStatus st;
  if (!read_eq_[key]) {
    const std::string sql = "SELECT seq, record FROM records WHERE " + detail::key_column(key) +
                            " = ?1" + (detail::unique_key(layout_, key) ? "" : " ORDER BY seq LIMIT 2");
    if (!prepare(read_eq_[key], sql, st)) return st;
  }
  sqlite3_stmt* stmt = read_eq_[key];
  sqlite3_bind_blob(stmt, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW) {
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? FileStatus::not_found() : fail(rc, SqliteStage::operation, "read");
  }
  const sqlite3_int64 seq = sqlite3_column_int64(stmt, 0);
  copy_record(stmt, 1, record);
  rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  pos_ = Pos::after;
  pos_key_ = key;
  pos_value_ = value;
  pos_seq_ = seq;
  return rc == SQLITE_ROW ? FileStatus::ok_duplicate() : FileStatus::ok();
}

FileStatus KeyedFile::Impl::start(int key, Position how, std::span<const char> record) {
  if (!readable()) return FileStatus::not_open_input();
  if (FileStatus st = check_area(record.size()); !st.is_ok()) return st;
  if (FileStatus st = check_key(key); !st.is_ok()) return st;
  pos_key_ = key;
  pos_value_.assign(key_of(key, record.data()));
  pos_ = how == Position::greater ? Pos::from_gt : Pos::from_ge;
  FileStatus st = open_cursor();
  if (!st.is_ok()) {
    pos_ = Pos::none;
    return st;
  }
  bool found = cursor_row_;
  if (found && how == Position::equal) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(cursor_, 0));
    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(cursor_, 0));
    found = std::string_view(data ? data : "", n) == pos_value_;
  }
  if (!found) {
    drop_cursor();
    pos_ = Pos::none;
    return FileStatus::not_found();
  }
  return FileStatus::ok();
}

FileStatus KeyedFile::Impl::read_next(std::span<char> record) {
  if (!readable()) return FileStatus::not_open_input();
  if (FileStatus st = check_area(record.size()); !st.is_ok()) return st;
  if (pos_ == Pos::none) return FileStatus::no_position();
  if (!cursor_ || cursor_generation_ != generation_) {
    if (FileStatus st = open_cursor(); !st.is_ok()) return st;
  }
  if (!cursor_row_) {
    drop_cursor();
    pos_ = Pos::none;
    return FileStatus::end_of_file();
  }
  const auto* kdata = static_cast<const char*>(sqlite3_column_blob(cursor_, 0));
  pos_value_.assign(kdata ? kdata : "", static_cast<std::size_t>(sqlite3_column_bytes(cursor_, 0)));
  pos_seq_ = sqlite3_column_int64(cursor_, 1);
  pos_ = Pos::after;
  copy_record(cursor_, 2, record);
  // Look one record ahead: the next read needs it, and it tells "02".
  if (!step_cursor().is_ok()) {
    drop_cursor();  // the next read_next asks again from this record
    return FileStatus::ok();
  }
  if (cursor_row_ && !detail::unique_key(layout_, pos_key_)) {
    const auto* next = static_cast<const char*>(sqlite3_column_blob(cursor_, 0));
    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(cursor_, 0));
    if (std::string_view(next ? next : "", n) == pos_value_) return FileStatus::ok_duplicate();
  }
  return FileStatus::ok();
}

// ---- writing --------------------------------------------------------------

FileStatus KeyedFile::Impl::next_sequence() {
  if (next_seq_ > 0) return FileStatus::ok();
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT coalesce(max(seq), 0) FROM records", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) next_seq_ = sqlite3_column_int64(stmt, 0) + 1;
  sqlite3_finalize(stmt);
  return rc == SQLITE_ROW ? FileStatus::ok() : fail(rc, SqliteStage::operation, "sequence");
}

// "02" when another record has the same value of an alternate key that
// allows duplicates; `ok` otherwise.
FileStatus KeyedFile::Impl::duplicate_alternate(const char* record, FileStatus ok) {
  for (int k = 1; k < layout_.key_count; ++k) {
    if (detail::unique_key(layout_, k)) continue;
    const std::string c = detail::key_column(k);
    FileStatus st;
    sqlite3_stmt* stmt = prepare(
        count_eq_[k], "SELECT count(*) FROM (SELECT 1 FROM records WHERE " + c + " = ?1 LIMIT 2)",
        st);
    if (!stmt) return ok;  // the record is stored; only the hint is lost
    const std::string_view v = key_of(k, record);
    sqlite3_bind_blob(stmt, 1, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    const bool dup = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) > 1;
    sqlite3_reset(stmt);
    if (dup) return FileStatus::ok_duplicate();
  }
  return ok;
}

// Runs a bound INSERT, UPDATE or DELETE; "23" when it changed no record.
FileStatus KeyedFile::Impl::run_change(sqlite3_stmt* stmt, std::string_view what) {
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) return fail(rc, SqliteStage::operation, what);
  if (sqlite3_changes(db_) == 0) return FileStatus::not_found();
  ++generation_;  // a reading-on cursor asks again
  return FileStatus::ok();
}

FileStatus KeyedFile::Impl::write(std::span<const char> record) {
  if (!writable() && mode_ != Mode::bulk) return FileStatus::not_open_output();
  if (FileStatus st = check_area(record.size()); !st.is_ok()) return st;
  if (mode_ == Mode::bulk) return stage_->add(record.data());
  drop_cursor();  // no statement may be pending, or the write would not commit at once
  if (FileStatus st = next_sequence(); !st.is_ok()) return st;
  FileStatus st;
  sqlite3_stmt* stmt = prepare(insert_, detail::insert_sql(layout_), st);
  if (!stmt) return st;
  bind_keys(stmt, record.data(), 1);
  sqlite3_bind_int64(stmt, 2, next_seq_);
  sqlite3_bind_blob(stmt, 3, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
  if (st = run_change(stmt, "write"); !st.is_ok()) return st;
  ++next_seq_;
  return duplicate_alternate(record.data(), st);
}

FileStatus KeyedFile::Impl::rewrite(std::span<const char> record) {
  if (mode_ != Mode::input_output) return FileStatus::not_open_io();
  if (FileStatus st = check_area(record.size()); !st.is_ok()) return st;
  drop_cursor();
  // The record keeps its sequence number: a rewrite is not a new write.
  FileStatus st;
  std::string sql = "UPDATE records SET record = ?3";
  for (int k = 1; k < layout_.key_count; ++k)
    sql += ", " + detail::key_column(k) + " = ?" + std::to_string(k + 3);
  sqlite3_stmt* stmt = prepare(update_, sql + " WHERE k0 = ?1", st);
  if (!stmt) return st;
  bind_keys(stmt, record.data(), 1);
  sqlite3_bind_blob(stmt, 3, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
  if (st = run_change(stmt, "rewrite"); !st.is_ok()) return st;
  return duplicate_alternate(record.data(), st);
}

FileStatus KeyedFile::Impl::remove(std::span<const char> record) {
  if (mode_ != Mode::input_output) return FileStatus::not_open_io();
  if (FileStatus st = check_area(record.size()); !st.is_ok()) return st;
  drop_cursor();
  FileStatus st;
  sqlite3_stmt* stmt = prepare(delete_, "DELETE FROM records WHERE k0 = ?1", st);
  if (!stmt) return st;
  const std::string_view v = key_of(0, record.data());
  sqlite3_bind_blob(stmt, 1, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  return run_change(stmt, "delete");
}

// ---- the public class -----------------------------------------------------

KeyedFile::KeyedFile(std::string path, const KeyedLayout& layout)
    : impl_(std::make_unique<Impl>(std::move(path), layout)) {}
KeyedFile::~KeyedFile() = default;
FileStatus KeyedFile::open(OpenMode mode) { return impl_->open(mode); }
FileStatus KeyedFile::open_read_only() { return impl_->open(OpenMode::input, true); }
FileStatus KeyedFile::open_bulk() { return impl_->open_bulk(); }
FileStatus KeyedFile::close() { return impl_->close(); }
FileStatus KeyedFile::abandon() { return impl_->abandon(); }
bool KeyedFile::is_open() const { return impl_->is_open(); }
FileStatus KeyedFile::read(int key, std::span<char> record) { return impl_->read(key, record); }
FileStatus KeyedFile::start(int key, Position how, std::span<const char> record) {
  return impl_->start(key, how, record);
}
FileStatus KeyedFile::read_next(std::span<char> record) { return impl_->read_next(record); }
FileStatus KeyedFile::write(std::span<const char> record) { return impl_->write(record); }
FileStatus KeyedFile::rewrite(std::span<const char> record) { return impl_->rewrite(record); }
FileStatus KeyedFile::remove(std::span<const char> record) { return impl_->remove(record); }
const std::string& KeyedFile::path() const { return impl_->path(); }
std::string KeyedFile::host_path() const { return zq::host_path(impl_->path()); }

}  // namespace zq
