// The on-disk schema of keyed files (see docs/keyed-files.md) and the key
// helpers shared by the keyed file and its bulk build.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "zq/keyed_layout.h"

namespace zq::detail {

// Bumped when the schema changes; a file of another format opens with "39".
inline constexpr int kKeyedFormat = 1;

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

// The statements that create the tables (without the alternate-key
// indexes), and those that create the indexes.
std::string schema_sql(const KeyedLayout& layout);
std::string index_sql(const KeyedLayout& layout);
// The row of the meta table.
std::string meta_sql(const KeyedLayout& layout);
// INSERT of `rows` records; the parameters of row r start at
// r * insert_columns() + 1, in the order k0, seq, record, k1, k2, ...
std::string insert_sql(const KeyedLayout& layout, int rows = 1);
inline int insert_columns(const KeyedLayout& layout) { return layout.key_count + 2; }

// Copies the value of `key` out of `record` into `out` (key.length() bytes).
inline void gather_key(const KeyDef& key, const char* record, char* out) {
  for (std::uint8_t s = 0; s < key.segment_count; ++s) {
    std::memcpy(out, record + key.segments[s].offset, key.segments[s].length);
    out += key.segments[s].length;
  }
}

// Byte-by-byte comparison of the values of `key` in two records.
inline int compare_key(const KeyDef& key, const char* a, const char* b) {
  for (std::uint8_t s = 0; s < key.segment_count; ++s) {
    const int c = std::memcmp(a + key.segments[s].offset, b + key.segments[s].offset,
                              key.segments[s].length);
    if (c != 0) return c;
  }
  return 0;
}

// A key's value fits in one contiguous part of the record.
inline bool contiguous(const KeyDef& key) { return key.segment_count == 1; }

}  // namespace zq::detail
