// The check value kept beside each record of a keyed file (format 2): a
// 64-bit hash of the record's bytes, taken a little-endian 8-byte word at a
// time. A read compares it, and the key the record was found by with the
// key in the record's bytes, before it hands the record out; a mismatch is a
// damaged file ("30"), never another record.
//
// Each step (xor in a word, multiply by an odd constant, fold the high half
// down) is a bijection of the running value, so any change within one word
// (every flipped bit, every burst of up to 8 bytes) always changes the
// check value; wider damage goes unseen with a chance of about 2^-64. It
// costs a few nanoseconds a record: zlib's CRC-32 made the import of
// 1,000,000 lines a quarter slower, this leaves it where it was
// (bench/README.md). docs/keyed-files.md gives the same definition.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zq::detail {

inline std::uint64_t check_step(std::uint64_t h, std::uint64_t word) {
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  h = (h ^ word) * kOdd;
  return h ^ (h >> 32);
}

inline std::int64_t record_check(const char* record, std::size_t length) {
  static_assert(std::endian::native == std::endian::little, "words are read little-endian");
  std::uint64_t h = check_step(0, length);
  for (; length >= 8; record += 8, length -= 8) {
    std::uint64_t word;
    std::memcpy(&word, record, 8);
    h = check_step(h, word);
  }
  std::uint64_t last = 0;  // the last bytes, padded with zeros
  if (length) std::memcpy(&last, record, length);
  return static_cast<std::int64_t>(check_step(h, last));
}

}  // namespace zq::detail
