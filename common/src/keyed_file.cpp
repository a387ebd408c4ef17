// Keyed files on SQLite: opening, closing and record access. The SQL text
// is in keyed_sql.cpp (the schema also in docs/keyed-files.md), the
// connection in keyed_db.cpp, the bulk build in keyed_bulk.cpp; SQLite
// result codes become statuses only in status_from_sqlite().
#include "zq/keyed_file.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "file_errors.h"
#include "keyed_bulk.h"
#include "keyed_db.h"
#include "keyed_sql.h"
#include "record_check.h"
#include "zq/drive_path.h"
#include "zq/error_report.h"
#include "zq/platform.h"

namespace zq {

using detail::SqliteStage;
namespace sql = detail::sql;

namespace {

// An empty file has small pages (docs/keyed-files.md).
constexpr int kSmallPageSize = 4096;

}  // namespace

class KeyedFile::Impl {
 public:
  Impl(std::string path, const KeyedLayout& layout)
      : path_(std::move(path)), layout_(layout), db_(path_, host_) {}
  ~Impl() { (void)abandon(); }

  FileStatus open(OpenMode mode, FileUse use, bool read_only = false);
  FileStatus open_bulk(std::string_view sort_folder);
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

  FileStatus fail(int rc, SqliteStage stage, std::string_view what) { return db_.fail(rc, stage, what); }
  FileStatus check_area(std::size_t size);
  FileStatus check_key(int key);
  FileStatus check_layout();
  FileStatus exec(const std::string& text) { return db_.exec(text); }
  FileStatus create_empty(FileUse use);
  void close_db();

  sqlite3_stmt* prepare(sqlite3_stmt*& slot, const std::string& text, FileStatus& status) {
    return db_.prepare(slot, text, status);
  }
  std::string_view key_of(int key, const char* record);
  void bind_keys(sqlite3_stmt* stmt, const char* record, int first_param);
  FileStatus duplicate_alternate(const char* record, FileStatus ok);
  FileStatus next_sequence();
  FileStatus run_change(sqlite3_stmt* stmt, std::string_view what);

  void drop_cursor();
  FileStatus open_cursor();
  FileStatus step_cursor();
  void copy_record(sqlite3_stmt* stmt, int column, std::span<char> record);
  FileStatus check_row(sqlite3_stmt* stmt, int record_column, int key, std::string_view found_by);
  void bind_check(sqlite3_stmt* stmt, std::span<const char> record);

  std::string path_;
  KeyedLayout layout_;
  std::string host_;
  Mode mode_ = Mode::closed;
  // The file keeps a check value beside each record (format 2); a file of
  // format 1 is read and written without one.
  bool checked_ = true;
  detail::KeyedDb db_;
  std::unique_ptr<detail::KeyedBulkBuild> bulk_;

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

// ---- checks ---------------------------------------------------------------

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

// Whether the row's record is the one written: of the record's length, of
// its check value, and with the key it was found by in its bytes. A file
// of format 1 has nothing to check against.
FileStatus KeyedFile::Impl::check_row(sqlite3_stmt* stmt, int record_column, int key,
                                      std::string_view found_by) {
  if (!checked_) return FileStatus::ok();
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, record_column));
  const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, record_column));
  const char* fault = nullptr;
  if (n != layout_.record_length || !data)
    fault = "a record of another length";
  else if (detail::record_check(data, n) != sqlite3_column_int64(stmt, record_column + 1))
    fault = "a record that fails its check value";
  else if (key_of(key, data) != found_by)
    fault = "a record under a key that is not its own";
  if (!fault) return FileStatus::ok();
  // Neither key nor record in the log: both may be personal data.
  log_line("keyed file", path_ + " (" + host_ + "): damaged: " + fault + " (write number " +
                             std::to_string(sqlite3_column_int64(stmt, record_column - 1)) +
                             ", key " + std::to_string(key) + ") -> status 30");
  return FileStatus::io_error();
}

void KeyedFile::Impl::bind_check(sqlite3_stmt* stmt, std::span<const char> record) {
  if (checked_)
    sqlite3_bind_int64(stmt, sql::check_param(layout_), detail::record_check(record.data(), record.size()));
}

void KeyedFile::Impl::copy_record(sqlite3_stmt* stmt, int column, std::span<char> record) {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
  const std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
  const std::size_t take = n < record.size() ? n : record.size();
  if (take) std::memcpy(record.data(), data, take);
  if (take < record.size()) std::memset(record.data() + take, ' ', record.size() - take);
}

// ---- open and close -------------------------------------------------------

FileStatus KeyedFile::Impl::check_layout() {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_.handle(), sql::kReadMeta, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(rc, SqliteStage::open_check, "layout");
  }
  rc = sqlite3_step(stmt);
  bool same = false;
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
    const int format = sqlite3_column_int(stmt, 0);
    checked_ = format == detail::kKeyedFormat;
    same = (checked_ || format == detail::kUncheckedFormat) &&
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
  db_.close();
}

// Builds an empty file under the build name and renames it over the file
// (a scratch file's build is not synced, nor is the rename).
FileStatus KeyedFile::Impl::create_empty(FileUse use) {
  FileStatus st = db_.open_build();
  if (!st.is_ok()) return st;
  if (use == FileUse::scratch) st = exec(sql::kSyncOff);
  if (st.is_ok()) st = exec(sql::page_size(kSmallPageSize));
  if (st.is_ok()) st = exec(sql::kBegin);
  if (st.is_ok()) st = exec(sql::schema(layout_) + sql::indexes(layout_));
  if (st.is_ok()) st = exec(sql::meta_row(layout_));
  if (st.is_ok()) st = exec(sql::kCommit);
  close_db();
  if (st.is_ok()) st = db_.replace_with_build(use == FileUse::kept);
  if (!st.is_ok()) db_.remove_build();
  return st;
}

FileStatus KeyedFile::Impl::open(OpenMode mode, FileUse use, bool read_only) {
  if (is_open()) return FileStatus::already_open();
  host_ = zq::host_path(path_);
  FileStatus st;
  if (mode == OpenMode::output) {
    st = create_empty(use);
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
      return err == ENOENT || err == ENOTDIR ? FileStatus::no_file() : db_.fail_errno(err, "open");
    if (info.kind != platform::FileKind::regular) {
      log_line("keyed file", path_ + " (" + host_ + "): not a regular file");
      return FileStatus::wrong_layout();
    }
  }
  const bool input = mode == OpenMode::input;
  // Opened for writing where the file allows it even for input, so that a
  // journal left by a crashed writer can be rolled back; input refuses
  // writes with query_only.
  st = db_.open(host_, read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
  if (!st.is_ok()) return st;
  if (input) st = exec(sql::kQueryOnly);
  if (st.is_ok()) st = check_layout();
  if (st.is_ok() && !input && sqlite3_db_readonly(db_.handle(), "main") == 1) {
    log_line("keyed file", path_ + " (" + host_ + "): file is read-only");
    st = FileStatus::not_permitted();
  }
  // Reads through a memory map: no system call for a page that is cached.
  if (st.is_ok()) st = exec(sql::kReadMap);
  // Input holds its read lock from the next read to close: each read then
  // costs no locking and no check for changes by another process (files are
  // replaced by rename, not rewritten in place while a reader has them). A
  // file still in WAL mode (its writer is open, or was killed) is read with
  // the usual locking.
  if (st.is_ok() && input && db_.query_text(sql::kJournalMode) != "wal") st = exec(sql::kExclusive);
  // Input-output commits each write to the write-ahead log: committed data
  // is in the file system before the write returns, so it survives a crash
  // of the process, without a sync per write; the log is synced at each
  // checkpoint and folded into the file at close. A scratch file is synced
  // neither at its switch to the log nor at the checkpoints.
  if (st.is_ok() && mode == OpenMode::input_output) {
    if (use == FileUse::scratch) st = exec(sql::kSyncOff);  // before the switch, which syncs
    const bool wal = st.is_ok() && db_.query_text(sql::kJournalWal) == "wal";
    if (st.is_ok() && use == FileUse::kept) st = exec(wal ? sql::kSyncNormal : sql::kSyncFull);
  }
  if (st.is_ok() && mode == OpenMode::output) st = exec(sql::kBegin);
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

FileStatus KeyedFile::Impl::open_bulk(std::string_view sort_folder) {
  if (is_open()) return FileStatus::already_open();
  host_ = zq::host_path(path_);
  const std::string folder = sort_folder.empty() ? std::string() : zq::host_path(std::string(sort_folder));
  bulk_ = std::make_unique<detail::KeyedBulkBuild>(db_, layout_, folder);
  const FileStatus st = bulk_->open();
  if (!st.is_ok()) {
    bulk_.reset();
    return st;
  }
  mode_ = Mode::bulk;
  pos_ = Pos::none;
  return FileStatus::ok();
}

FileStatus KeyedFile::Impl::close() {
  if (!is_open()) return FileStatus::not_open();
  drop_cursor();
  FileStatus st;
  if (mode_ == Mode::bulk) {
    st = bulk_->finish();
    bulk_.reset();
  } else {
    if (mode_ == Mode::output) {
      st = exec(sql::kCommit);
      if (!st.is_ok()) (void)exec(sql::kRollback);
    }
    // Folds the write-ahead log into the file and leaves it a single file
    // again (it stays in WAL mode while another connection has it open).
    if (mode_ == Mode::input_output) (void)db_.query_text(sql::kJournalDelete);
    close_db();
  }
  mode_ = Mode::closed;
  pos_ = Pos::none;
  return st;
}

FileStatus KeyedFile::Impl::abandon() {
  if (mode_ != Mode::bulk) return is_open() ? close() : FileStatus::ok();
  drop_cursor();
  bulk_->abandon();
  bulk_.reset();
  close_db();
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
  const bool unique = detail::unique_key(layout_, pos_key_);
  FileStatus st;
  sqlite3_stmt* stmt = nullptr;
  switch (pos_) {
    case Pos::none:
      return FileStatus::no_position();
    case Pos::from_ge:
      stmt = prepare(from_ge_[pos_key_], sql::read_from(layout_, pos_key_, sql::From::at_or_after, checked_), st);
      break;
    case Pos::from_gt:
      stmt = prepare(from_gt_[pos_key_], sql::read_from(layout_, pos_key_, sql::From::after_value, checked_), st);
      break;
    case Pos::after:
      stmt = unique ? prepare(from_gt_[pos_key_], sql::read_from(layout_, pos_key_, sql::From::after_value, checked_), st)
                    : prepare(after_[pos_key_], sql::read_from(layout_, pos_key_, sql::From::after_record, checked_), st);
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
  if (!prepare(read_eq_[key], sql::read_equal(layout_, key, checked_), st)) return st;
  sqlite3_stmt* stmt = read_eq_[key];
  sqlite3_bind_blob(stmt, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW) {
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? FileStatus::not_found() : fail(rc, SqliteStage::operation, "read");
  }
  if (st = check_row(stmt, 1, key, value); !st.is_ok()) {
    sqlite3_reset(stmt);
    return st;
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
  const std::string_view found_by(kdata ? kdata : "", static_cast<std::size_t>(sqlite3_column_bytes(cursor_, 0)));
  if (FileStatus st = check_row(cursor_, 2, pos_key_, found_by); !st.is_ok()) {
    drop_cursor();
    pos_ = Pos::none;
    return st;
  }
  pos_value_.assign(found_by);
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
  int rc = sqlite3_prepare_v2(db_.handle(), sql::kLastSequence, -1, &stmt, nullptr);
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
    FileStatus st;
    sqlite3_stmt* stmt = prepare(count_eq_[k], sql::count_equal(k), st);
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
  if (sqlite3_changes(db_.handle()) == 0) return FileStatus::not_found();
  ++generation_;  // a reading-on cursor asks again
  return FileStatus::ok();
}

FileStatus KeyedFile::Impl::write(std::span<const char> record) {
  if (!writable() && mode_ != Mode::bulk) return FileStatus::not_open_output();
  if (FileStatus st = check_area(record.size()); !st.is_ok()) return st;
  if (mode_ == Mode::bulk) return bulk_->add(record.data());
  drop_cursor();  // no statement may be pending, or the write would not commit at once
  if (FileStatus st = next_sequence(); !st.is_ok()) return st;
  FileStatus st;
  sqlite3_stmt* stmt = prepare(insert_, sql::insert(layout_, checked_), st);
  if (!stmt) return st;
  bind_keys(stmt, record.data(), 1);
  sqlite3_bind_int64(stmt, 2, next_seq_);
  sqlite3_bind_blob(stmt, 3, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
  bind_check(stmt, record);
  if (st = run_change(stmt, "write"); !st.is_ok()) return st;
  ++next_seq_;
  return duplicate_alternate(record.data(), st);
}

FileStatus KeyedFile::Impl::rewrite(std::span<const char> record) {
  if (mode_ != Mode::input_output) return FileStatus::not_open_io();
  if (FileStatus st = check_area(record.size()); !st.is_ok()) return st;
  drop_cursor();
  FileStatus st;
  sqlite3_stmt* stmt = prepare(update_, sql::rewrite(layout_, checked_), st);
  if (!stmt) return st;
  bind_keys(stmt, record.data(), 1);
  sqlite3_bind_blob(stmt, 3, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
  bind_check(stmt, record);
  if (st = run_change(stmt, "rewrite"); !st.is_ok()) return st;
  return duplicate_alternate(record.data(), st);
}

FileStatus KeyedFile::Impl::remove(std::span<const char> record) {
  if (mode_ != Mode::input_output) return FileStatus::not_open_io();
  if (FileStatus st = check_area(record.size()); !st.is_ok()) return st;
  drop_cursor();
  FileStatus st;
  sqlite3_stmt* stmt = prepare(delete_, sql::kRemove, st);
  if (!stmt) return st;
  const std::string_view v = key_of(0, record.data());
  sqlite3_bind_blob(stmt, 1, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  return run_change(stmt, "delete");
}

// ---- the public class -----------------------------------------------------

KeyedFile::KeyedFile(std::string path, const KeyedLayout& layout)
    : impl_(std::make_unique<Impl>(std::move(path), layout)) {}
KeyedFile::~KeyedFile() = default;
FileStatus KeyedFile::open(OpenMode mode, FileUse use) { return impl_->open(mode, use); }
FileStatus KeyedFile::open_read_only() { return impl_->open(OpenMode::input, FileUse::kept, true); }
FileStatus KeyedFile::open_bulk(std::string_view sort_folder) { return impl_->open_bulk(sort_folder); }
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
