#include "bulk_stage.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "keyed_schema.h"

namespace zq::detail {

BulkStage::BulkStage(const KeyedLayout& layout)
    : layout_(layout), record_length_(layout.record_length), sets_(layout.key_count) {
  for (KeySet& s : sets_) s.slots.assign(1024, 0);
}

std::uint64_t BulkStage::hash_of(int key, const char* record) const {
  // Equal values have equal segments, so a hash over the segments will do.
  const KeyDef& def = layout_.keys[key];
  std::uint64_t h = 0;
  for (std::uint8_t s = 0; s < def.segment_count; ++s)
    h = h * 0x9E3779B97F4A7C15ull + std::hash<std::string_view>{}(std::string_view(
                                        record + def.segments[s].offset, def.segments[s].length));
  return h;
}

std::size_t BulkStage::probe(int key, const char* rec, std::uint64_t hash, bool& found) const {
  const KeySet& set = sets_[key];
  const std::size_t mask = set.slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t v = set.slots[i];
    if (v == 0) {
      found = false;
      return i;
    }
    if (compare_key(layout_.keys[key], record(v - 1), rec) == 0) {
      found = true;
      return i;
    }
  }
}

void BulkStage::grow(int key) {
  KeySet& set = sets_[key];
  std::vector<std::uint32_t> old(set.slots.size() * 2, 0);
  old.swap(set.slots);
  const std::size_t mask = set.slots.size() - 1;
  for (std::uint32_t v : old) {
    if (v == 0) continue;
    std::size_t i = hash_of(key, record(v - 1)) & mask;
    while (set.slots[i] != 0) i = (i + 1) & mask;
    set.slots[i] = v;
  }
}

FileStatus BulkStage::add(const char* rec) {
  std::size_t slot[kMaxKeys];
  bool found[kMaxKeys];
  bool duplicate_alternate = false;
  for (int k = 0; k < layout_.key_count; ++k) {
    if (2 * (sets_[k].used + 1) > sets_[k].slots.size()) grow(k);
    slot[k] = probe(k, rec, hash_of(k, rec), found[k]);
    if (found[k]) {
      if (unique_key(layout_, k)) return FileStatus::duplicate_key();
      duplicate_alternate = true;
    }
  }
  if (count_ % kChunkRecords == 0)
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkRecords * record_length_));
  const std::size_t i = count_++;
  std::memcpy(const_cast<char*>(record(i)), rec, record_length_);
  for (int k = 0; k < layout_.key_count; ++k) {
    if (found[k]) continue;  // the set holds each value once
    sets_[k].slots[slot[k]] = static_cast<std::uint32_t>(i + 1);
    ++sets_[k].used;
  }
  return duplicate_alternate ? FileStatus::ok_duplicate() : FileStatus::ok();
}

std::vector<std::uint32_t> BulkStage::prime_order() const {
  // Sorting on an 8-byte prefix of the key first keeps most comparisons
  // away from the records themselves.
  struct Entry {
    std::uint64_t prefix;
    std::uint32_t index;
  };
  const KeyDef& key = layout_.keys[0];
  const std::size_t len = key.length();
  std::vector<Entry> entries(count_);
  for (std::size_t i = 0; i < count_; ++i) {
    const char* rec = record(i);
    std::uint64_t p = 0;
    std::size_t taken = 0;
    for (std::uint8_t s = 0; s < key.segment_count && taken < 8; ++s)
      for (std::size_t b = 0; b < key.segments[s].length && taken < 8; ++b, ++taken)
        p = (p << 8) | static_cast<unsigned char>(rec[key.segments[s].offset + b]);
    if (taken > 0 && taken < 8) p <<= 8 * (8 - taken);
    entries[i] = {p, static_cast<std::uint32_t>(i)};
  }
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (len <= 8) return false;
    return compare_key(key, record(a.index), record(b.index)) < 0;
  });
  std::vector<std::uint32_t> order(count_);
  for (std::size_t i = 0; i < count_; ++i) order[i] = entries[i].index;
  return order;
}

void BulkStage::clear() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  for (KeySet& s : sets_) {
    s.slots.clear();
    s.slots.shrink_to_fit();
    s.used = 0;
  }
  count_ = 0;
}

}  // namespace zq::detail
