// The records of a bulk build, held in memory until close so that they can
// be stored in prime-key order (several times faster than text order).
// Duplicate detection happens as each record arrives, so every write still
// gets its own status: the first record of a prime key wins, and the write
// order of records with equal alternate keys is kept as their sequence
// number.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zq/file_status.h"
#include "zq/keyed_layout.h"

namespace zq::detail {

class BulkStage {
 public:
  explicit BulkStage(const KeyedLayout& layout);

  // Takes a copy of `record` (record_length bytes). "00"; "02" when another
  // staged record has the same value of an alternate key; "22" when one has
  // the same prime key (or unique alternate key): the record is not taken.
  FileStatus add(const char* record);

  std::size_t size() const { return count_; }
  // Record i in write order (0-based).
  const char* record(std::size_t i) const {
    return chunks_[i / kChunkRecords].get() + (i % kChunkRecords) * record_length_;
  }
  // Record numbers in prime-key order.
  std::vector<std::uint32_t> prime_order() const;
  // Frees everything.
  void clear();

 private:
  static constexpr std::size_t kChunkRecords = 8192;

  // An open-addressing set of records, distinct by the value of one key.
  // A slot holds the low half of the value's hash (which also gives its
  // home slot) beside the record number + 1 (0: empty), so that probes and
  // growth seldom touch a record.
  struct KeySet {
    std::vector<std::uint64_t> slots;
    std::size_t used = 0;
  };

  std::uint64_t hash_of(int key, const char* record) const;
  // The slot holding a record with the same key value as `record`, or the
  // empty slot where it would go.
  std::size_t probe(int key, const char* record, std::uint64_t hash, bool& found) const;
  void grow(int key);

  KeyedLayout layout_;
  std::size_t record_length_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t count_ = 0;
  std::vector<KeySet> sets_;
};

}  // namespace zq::detail
