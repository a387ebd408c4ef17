/*
 * Holds the records of a build in 8192-record chunks, with one hash set per key to spot duplicates
 * as they arrive. add() hashes and probes a record under its keys first, and stores it only when
 * no unique key is already present. record() finds a record by its write number, and prime_order()
 * returns those numbers sorted by prime key without moving the records. The sets refer to records
 * by number, so they stay valid as chunks are added.
 */
#include "bulk_stage.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "keyed_schema.h"

namespace zq::detail {

BulkStage::BulkStage(const KeyedLayout& layout)
    : layout_(layout), record_length_(layout.record_length), sets_(layout.key_count) {
  // The size must be a power of two, because probing masks the hash instead of dividing it; grow()
  // keeps this by doubling.
  for (KeySet& s : sets_) s.slots.assign(1u << 16, 0);
}

namespace {

constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;

std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
  h ^= w;
  h *= kMul;
  return h ^ (h >> 29);
}

// A fast hash of a few bytes: 8-byte words, then the tail.
std::uint64_t hash_bytes(std::uint64_t h, const char* p, std::size_t n) {
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = mix(h, w);
  }
  // One to seven bytes are left. Their count goes into the top byte, so a short tail and a longer
  // one ending in zero bytes give different words.
  if (n) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = mix(h, w ^ (static_cast<std::uint64_t>(n) << 56));
  }
  return h;
}

constexpr std::uint64_t kNumberMask = 0xFFFFFFFFull;

}  // namespace

std::uint64_t BulkStage::hash_of(int key, const char* record) const {
  // Equal values have equal segments, so a hash over the segments will do.
  const KeyDef& def = layout_.keys[key];
  std::uint64_t h = kMul;
  for (std::uint8_t s = 0; s < def.segment_count; ++s)
    h = hash_bytes(h, record + def.segments[s].offset, def.segments[s].length);
  // Multiplying carries bits only upwards, so the upper half is folded down: both the home slot
  // and the tag come from the low 32 bits.
  h *= kMul;
  return h ^ (h >> 32);
}

std::size_t BulkStage::probe(int key, const char* rec, std::uint64_t hash, bool& found) const {
  const KeySet& set = sets_[key];
  const std::size_t mask = set.slots.size() - 1;
  const std::uint64_t tag = (hash & kNumberMask) << 32;
  // Linear probing that wraps at the end. It ends because add() keeps at least half of the slots
  // empty.
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t v = set.slots[i];
    if (v == 0) {
      found = false;
      return i;
    }
    // The record is compared only when the 32-bit tags agree. The low half of the slot is the
    // record number plus 1, hence the - 1.
    if ((v & ~kNumberMask) == tag &&
        compare_key(layout_.keys[key], record((v & kNumberMask) - 1), rec) == 0) {
      found = true;
      return i;
    }
  }
}

void BulkStage::grow(int key) {
  KeySet& set = sets_[key];
  std::vector<std::uint64_t> old(set.slots.size() * 2, 0);
  old.swap(set.slots);
  const std::size_t mask = set.slots.size() - 1;
  for (std::uint64_t v : old) {
    if (v == 0) continue;
    std::size_t i = (v >> 32) & mask;  // the tag is the low half of the hash
    while (set.slots[i] != 0) i = (i + 1) & mask;
    set.slots[i] = v;
  }
}

FileStatus BulkStage::add(const char* rec) {
  std::size_t slot[kMaxKeys];
  std::uint64_t tag[kMaxKeys];
  bool found[kMaxKeys];
  bool duplicate_alternate = false;
  for (int k = 0; k < layout_.key_count; ++k) {
    // With 65536 slots the set doubles before the 32769th distinct value. This must come before
    // probe(), since growing moves the slots.
    if (2 * (sets_[k].used + 1) > sets_[k].slots.size()) grow(k);
    const std::uint64_t h = hash_of(k, rec);
    tag[k] = (h & kNumberMask) << 32;
    slot[k] = probe(k, rec, h, found[k]);
    if (found[k]) {
      // Nothing has been stored yet for any key, so a refused record needs no undoing.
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
    sets_[k].slots[slot[k]] = tag[k] | static_cast<std::uint64_t>(i + 1);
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
    // A key shorter than 8 bytes is moved to the high end: 5 bytes are shifted left by 24 bits.
    if (taken > 0 && taken < 8) p <<= 8 * (8 - taken);
    entries[i] = {p, static_cast<std::uint32_t>(i)};
  }
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    // The prefix is then the whole key, so equal prefixes mean equal keys, and std::sort needs
    // false for these.
    if (len <= 8) return false;
    return compare_key(key, record(a.index), record(b.index)) < 0;
  });
  std::vector<std::uint32_t> order(count_);
  for (std::size_t i = 0; i < count_; ++i) order[i] = entries[i].index;
  return order;
}

// The slot tables go as well, and grow() can only double an existing one, so further records need
// a new stage.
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
