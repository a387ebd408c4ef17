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

// The key layout as stored in the file, e.g. "97:k0=1-11,k1=9-58/dup".
std::string layout_text(const KeyedLayout& layout);

// The statements that create the tables (without the alternate-key
// indexes), and those that create the indexes.
std::string schema_sql(const KeyedLayout& layout);
std::string index_sql(const KeyedLayout& layout);
// The row of the meta table.
std::string meta_sql(const KeyedLayout& layout);
// INSERT of one record: ?1 k0, ?2 seq, ?3 record, ?4.. k1...
std::string insert_sql(const KeyedLayout& layout);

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
