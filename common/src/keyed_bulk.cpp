#include "keyed_bulk.h"

#include <cstring>
#include <vector>

#include "keyed_sql.h"
#include "record_check.h"
#include "zq/folder_join.h"

namespace zq::detail {

namespace {

// Pages of 4 KiB keep small files small; a large table is built with 16 KiB
// pages, which make both its bulk build and random reads by key faster
// (measured with bench/common).
constexpr int kSmallPageSize = 4096;
constexpr int kLargePageSize = 16384;
constexpr std::size_t kLargeTableBytes = 4u << 20;
// The run of records held in memory, and SQLite's page cache while the
// sorted records go in (an append in key order touches few pages).
constexpr std::size_t kRunBytes = 24u << 20;
constexpr int kBuildCacheKiB = 8192;
// Many rows a statement: the per-statement work is a large part of the
// cost of a row.
constexpr int kRows = 64;

std::string spill_name(const std::string& host, const std::string& folder) {
  if (folder.empty()) return host + ".sort";
  // The file's own name (after a "/", or a "\" of a Windows path).
  const auto slash = host.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  return in_folder(folder, name + ".sort");
}

}  // namespace

KeyedBulkBuild::KeyedBulkBuild(KeyedDb& db, const KeyedLayout& layout, const std::string& spill_folder)
    : db_(db), layout_(layout), runs_(layout, spill_name(db.host(), spill_folder), kRunBytes) {}

KeyedBulkBuild::~KeyedBulkBuild() { abandon(); }

FileStatus KeyedBulkBuild::open() {
  FileStatus st = db_.open_build();
  if (!st.is_ok()) return st;
  // Its tables are made at the end, when the page size can suit the number
  // of records.
  st = db_.exec(sql::kBuildSettings);
  if (!st.is_ok()) abandon();
  return st;
}

void KeyedBulkBuild::abandon() {
  runs_.clear();
  if (db_.is_open()) {
    db_.close();
    db_.remove_build();
  }
}

// All records in one transaction, in prime-key order.
FileStatus KeyedBulkBuild::store() {
  // A build is always of the current format, with check values.
  const int columns = sql::insert_columns(layout_, true);
  const int check = sql::check_param(layout_) - 1;
  const std::size_t length = layout_.record_length;
  sqlite3_stmt* batch = nullptr;
  sqlite3_stmt* single = nullptr;
  FileStatus st;
  db_.prepare(batch, sql::insert(layout_, true, kRows), st);
  if (st.is_ok()) db_.prepare(single, sql::insert(layout_, true, 1), st);
  // The rows of a statement are copied out of the runs, which hand out one
  // record at a time; so are the values of keys in several segments.
  std::vector<char> rows(kRows * length);
  std::vector<std::string> split_keys(static_cast<std::size_t>(kRows * layout_.key_count));
  std::uint64_t numbers[kRows];
  int filled = 0;
  auto run = [&](sqlite3_stmt* stmt, int count) {
    for (int r = 0; r < count; ++r) {
      const char* rec = rows.data() + static_cast<std::size_t>(r) * length;
      const int base = r * columns + 1;
      for (int k = 0; k < layout_.key_count; ++k) {
        const KeyDef& def = layout_.keys[k];
        const int param = k == 0 ? base : base + 2 + k;
        if (contiguous(def)) {
          sqlite3_bind_blob(stmt, param, rec + def.segments[0].offset, def.segments[0].length, SQLITE_STATIC);
        } else {
          std::string& v = split_keys[static_cast<std::size_t>(r * layout_.key_count + k)];
          v.resize(def.length());
          gather_key(def, rec, v.data());
          sqlite3_bind_blob(stmt, param, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        }
      }
      sqlite3_bind_int64(stmt, base + 1, static_cast<sqlite3_int64>(numbers[r]));
      sqlite3_bind_blob(stmt, base + 2, rec, static_cast<int>(length), SQLITE_STATIC);
      sqlite3_bind_int64(stmt, base + check, record_check(rec, length));
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? FileStatus::ok() : db_.fail(rc, SqliteStage::operation, "bulk insert");
  };
  while (st.is_ok()) {
    const char* rec = nullptr;
    std::uint64_t number = 0;
    FileStatus read;
    if (!runs_.next(&rec, &number, &read)) {
      st = read;
      break;
    }
    std::memcpy(rows.data() + static_cast<std::size_t>(filled) * length, rec, length);
    numbers[filled] = number;
    if (++filled == kRows) {
      st = run(batch, kRows);
      filled = 0;
    }
  }
  for (int r = 0; r < filled && st.is_ok(); ++r) {
    std::memcpy(rows.data(), rows.data() + static_cast<std::size_t>(r) * length, length);
    numbers[0] = numbers[r];
    st = run(single, 1);
  }
  sqlite3_finalize(batch);
  sqlite3_finalize(single);
  return st;
}

FileStatus KeyedBulkBuild::finish() {
  FileStatus st = runs_.finish();
  const bool large = runs_.added() * layout_.record_length >= kLargeTableBytes;
  if (st.is_ok())
    st = db_.exec(sql::page_size(large ? kLargePageSize : kSmallPageSize) + ";" +
                  sql::cache_size(kBuildCacheKiB));
  if (st.is_ok()) st = db_.exec(sql::schema(layout_));
  if (st.is_ok()) st = db_.exec(sql::kBegin);
  if (st.is_ok()) st = store();
  runs_.clear();  // the records are in the file now: free them before indexing
  for (int k = 1; k < layout_.key_count && st.is_ok(); ++k)
    if (unique_key(layout_, k)) st = db_.exec(sql::keep_first_of_each(k));
  if (st.is_ok()) st = db_.exec(sql::indexes(layout_));
  if (st.is_ok()) st = db_.exec(sql::meta_row(layout_));
  if (st.is_ok()) st = db_.exec(sql::kCommit);
  db_.close();
  if (st.is_ok()) st = db_.replace_with_build();
  if (!st.is_ok()) db_.remove_build();
  return st;
}

}  // namespace zq::detail
