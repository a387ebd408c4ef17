// Key layouts of the system's keyed files: the record length and, for each
// key, its segments (positions in the record) and whether duplicates are
// allowed. Key 0 is the unique prime key; keys 1.. are alternate keys. A key
// may be split: its segments are concatenated in the order given, so a later
// position of the record may come first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zq/records.h"

namespace zq {

struct KeySegment {
  std::uint16_t offset;  // 0-based position in the record
  std::uint16_t length;
};

struct KeyDef {
  KeySegment segments[2];
  std::uint8_t segment_count;
  bool duplicates;

  constexpr std::size_t length() const {
    std::size_t n = 0;
    for (std::uint8_t i = 0; i < segment_count; ++i) n += segments[i].length;
    return n;
  }
};

inline constexpr std::size_t kMaxKeys = 7;

struct KeyedLayout {
  std::uint16_t record_length;
  std::uint8_t key_count;
  KeyDef keys[kMaxKeys];
};

namespace layouts {

constexpr KeyDef key(std::size_t offset, std::size_t length, bool duplicates) {
  return KeyDef{{{static_cast<std::uint16_t>(offset), static_cast<std::uint16_t>(length)}, {0, 0}},
                1, duplicates};
}
constexpr KeyDef split_key(std::size_t off1, std::size_t len1, std::size_t off2, std::size_t len2) {
  return KeyDef{{{static_cast<std::uint16_t>(off1), static_cast<std::uint16_t>(len1)},
                 {static_cast<std::uint16_t>(off2), static_cast<std::uint16_t>(len2)}},
                2, true};
}

// BEN.DTA: prime cpf.
inline constexpr KeyedLayout beneficiaries{97, 1, {key(0, 11, false)}};
// AMB.DTA: prime amb_code; 1 amb_description.
inline constexpr KeyedLayout amb{58, 2, {key(0, 8, false), key(8, 50, true)}};
// TUS.DTA: prime tuss_code; 1 tuss_description.
inline constexpr KeyedLayout tuss{58, 2, {key(0, 8, false), key(8, 50, true)}};
// TXA.DTA: prime link_number; 1 link_amb_code; 2 link_tuss_code.
inline constexpr KeyedLayout tuss_amb_links{21, 3, {key(0, 5, false), key(5, 8, true), key(13, 8, true)}};
// HON.DTA: prime 1-26; 1 central_number_1; 2 beneficiary_code; 3 provider_code;
// 4 procedure_code; 5 beneficiary_code + run_date; 6 provider_code + run_date.
inline constexpr KeyedLayout confirmed{147, 7,
                                       {key(0, 26, false), key(26, 7, true), key(8, 5, true),
                                        key(13, 4, true), key(17, 8, true), split_key(8, 5, 0, 8),
                                        split_key(13, 4, 0, 8)}};
// The procedure work file: prime procedure_code.
inline constexpr KeyedLayout work_file{154, 1, {key(0, 8, false)}};

static_assert(beneficiaries.record_length == sizeof(beneficiary_record));
static_assert(amb.record_length == sizeof(amb_record));
static_assert(tuss.record_length == sizeof(tuss_record));
static_assert(tuss_amb_links.record_length == sizeof(tuss_amb_link_record));
static_assert(confirmed.record_length == sizeof(confirmed_procedure));
static_assert(work_file.record_length == sizeof(request_line));
static_assert(confirmed.keys[0].length() == 26);

}  // namespace layouts
}  // namespace zq
