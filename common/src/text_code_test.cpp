/*
 * Checks both conversions against fixed byte strings, then sends single bytes through to_utf8 and
 * back. The cases pin what happens to input that has no exact counterpart as well as to plain
 * text.
 */
#include "zq/text_code.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

TEST(TextCode, Utf8ToWindows1252) {
  struct Case {
    std::string_view utf8, cp1252;
  };
  // Malformed input must come out byte for byte, whereas a valid character without a Windows-1252
  // form gives one '?' whatever its length in UTF-8.
  const Case cases[] = {
      {"PRESTADOR", "PRESTADOR"},
      {"Benefici\xC3\xA1rio", "Benefici\xE1rio"},
      {"CONCEI\xC3\x87\xC3\x83O", "CONCEI\xC7\xC3O"},
      {"\xE2\x82\xAC 10", "\x80 10"},                    // euro sign
      {"\xE2\x80\x9Cok\xE2\x80\x9D", "\x93ok\x94"},      // curly quotes
      {"\xC5\x93\xC5\xB8", "\x9C\x9F"},                  // oe, Y diaeresis
      {"\xE6\x97\xA5", "?"},                             // no Windows-1252 form
      {"\xF0\x9F\x98\x80!", "?!"},                       // four-byte sequence
      {"\xE9t\xE9", "\xE9t\xE9"},                        // not UTF-8: bytes pass
      {"\xC3", "\xC3"},                                  // cut sequence
      {"\xC0\x80", "\xC0\x80"},                          // overlong form: bytes pass
      {"\xED\xA0\x80", "\xED\xA0\x80"},                  // surrogate: bytes pass
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_cp1252(c.utf8), c.cp1252) << c.utf8;
}

TEST(TextCode, Windows1252ToUtf8) {
  EXPECT_EQ(to_utf8("Jos\xE9 \x80"), "Jos\xC3\xA9 \xE2\x82\xAC");
  for (const char undefined : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'})
    EXPECT_EQ(to_utf8(std::string(1, undefined)), "\xEF\xBF\xBD");
}

TEST(TextCode, EveryDefinedByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    // These five become U+FFFD in UTF-8, which comes back as '?', so they cannot round-trip.
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(to_cp1252(to_utf8(one)), one) << b;
  }
}

}  // namespace
}  // namespace zq
