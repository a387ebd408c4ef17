// Every SQL text of keyed files, in one place: the on-disk schema (see
// docs/keyed-files.md), the statements of record access and of the bulk
// build, and the settings they run with; beside them the key helpers shared
// by the keyed file and its bulk build.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "zq/keyed_layout.h"

namespace zq::detail {

// Bumped when the schema changes; a file of another format opens with "39".
// Format 2 keeps a check value beside each record (record_check.h); a file
// of format 1, written before it, is still read and written, unchecked.
inline constexpr int kKeyedFormat = 2;
inline constexpr int kUncheckedFormat = 1;

// Whether a key's values are unique (the prime key, or an alternate key
// without duplicates).
inline bool unique_key(const KeyedLayout& layout, int key) {
  return key == 0 || !layout.keys[key].duplicates;
}

// The column of key `k` ("k0", "k1", ...).
inline std::string key_column(int k) {
  std::string c(1, 'k');
  c += std::to_string(k);
  return c;
}

// The key layout as stored in the file, e.g. "97:k0=1-11,k1=9-58/dup".
std::string layout_text(const KeyedLayout& layout);

namespace sql {

// The column of a record's check value (format 2).
inline constexpr const char* kCheckColumn = "check_value";

// ---- schema ----
// The statements that create the tables of the current format (without the
// alternate-key indexes), and those that create the indexes.
std::string schema(const KeyedLayout& layout);
std::string indexes(const KeyedLayout& layout);
// The row of the meta table, and the query that reads it back.
std::string meta_row(const KeyedLayout& layout);
inline constexpr const char* kReadMeta = "SELECT format, record_length, key_layout FROM meta";

// ---- record access ----
// `checked`: the file has the check column (format 2), which the
// statements then write and read too.
// INSERT of `rows` records; the parameters of row r start at
// r * insert_columns() + 1, in the order k0, seq, record, k1, k2, ...,
// and the check value last (check_param()).
std::string insert(const KeyedLayout& layout, bool checked, int rows = 1);
inline int insert_columns(const KeyedLayout& layout, bool checked) {
  return layout.key_count + (checked ? 3 : 2);
}
// The parameter of the check value, counted from a row's first (1).
inline int check_param(const KeyedLayout& layout) { return layout.key_count + 3; }
// seq, record (, check) of the records whose key `key` equals ?1 (the
// first two in write order for a key with duplicates).
std::string read_equal(const KeyedLayout& layout, int key, bool checked);
// key, seq, record (, check) from a position on, in the key's order:
// key >= ?1, key > ?1, or (key, seq) > (?1, ?2).
enum class From { at_or_after, after_value, after_record };
std::string read_from(const KeyedLayout& layout, int key, From from, bool checked);
// 2 when at least two records have key `key` equal to ?1.
std::string count_equal(int key);
// UPDATE of the record with prime key ?1: record ?3, alternate keys from
// ?4, the check value at check_param().
std::string rewrite(const KeyedLayout& layout, bool checked);
inline constexpr const char* kRemove = "DELETE FROM records WHERE k0 = ?1";
inline constexpr const char* kLastSequence = "SELECT coalesce(max(seq), 0) FROM records";

// ---- connection settings ----
inline constexpr const char* kBegin = "BEGIN";
inline constexpr const char* kCommit = "COMMIT";
inline constexpr const char* kRollback = "ROLLBACK";
inline constexpr const char* kQueryOnly = "PRAGMA query_only=1";
inline constexpr const char* kReadMap = "PRAGMA mmap_size=1073741824";
inline constexpr const char* kJournalMode = "PRAGMA journal_mode";
inline constexpr const char* kJournalWal = "PRAGMA journal_mode=WAL";
inline constexpr const char* kJournalDelete = "PRAGMA journal_mode=DELETE";
inline constexpr const char* kExclusive = "PRAGMA locking_mode=EXCLUSIVE";
inline constexpr const char* kSyncNormal = "PRAGMA synchronous=NORMAL";
inline constexpr const char* kSyncFull = "PRAGMA synchronous=FULL";
inline constexpr const char* kSyncOff = "PRAGMA synchronous=OFF";
// A build is a private file until it is renamed into place: no journal,
// no syncs, temporary data on disk.
inline constexpr const char* kBuildSettings =
    "PRAGMA journal_mode=OFF;PRAGMA synchronous=OFF;PRAGMA locking_mode=EXCLUSIVE;"
    "PRAGMA temp_store=FILE";
std::string page_size(int bytes);
// The page cache in KiB.
std::string cache_size(int kib);

// ---- bulk build ----
// Deletes every record but the first written of each value of the unique
// alternate key `key`.
std::string keep_first_of_each(int key);

}  // namespace sql

// Copies the value of `key` out of `record` into `out` (key.length() bytes).
inline void gather_key(const KeyDef& key, const char* record, char* out) {
  for (std::uint8_t s = 0; s < key.segment_count; ++s) {
    std::memcpy(out, record + key.segments[s].offset, key.segments[s].length);
    out += key.segments[s].length;
  }
}

// A key's value fits in one contiguous part of the record.
inline bool contiguous(const KeyDef& key) { return key.segment_count == 1; }

}  // namespace zq::detail
