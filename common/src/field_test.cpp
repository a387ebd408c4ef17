/*
 * Pins down the helpers for fixed-width character fields: writing text and digits, testing and
 * reading them, trimming, comparing and copying. Most cases are tables of input and expected
 * result, and the last one applies the helpers to real record structures. A field has no
 * terminator, so its width alone decides what is padded or cut.
 */
#include "zq/field.h"

#include <gtest/gtest.h>

#include "zq/records.h"

namespace zq {
namespace {

struct PutTextCase {
  std::size_t width;
  std::string_view text;
  std::string_view expected;
};

TEST(Field, PutTextLeftAlignsPadsAndCuts) {
  const PutTextCase cases[] = {
      {5, "AB", "AB   "},     {5, "ABCDE", "ABCDE"}, {5, "ABCDEFG", "ABCDE"},
      {5, "", "     "},       {1, "X", "X"},         {3, "\xC9\xC7\xC3", "\xC9\xC7\xC3"},
      {4, " A", " A  "},
  };
  for (const auto& c : cases) {
    // Filled with '#' first, so a position that put_text leaves unwritten shows up in the
    // comparison.
    std::string field(c.width, '#');
    put_text(std::span<char>(field), c.text);
    EXPECT_EQ(field, c.expected) << "text '" << c.text << "' width " << c.width;
  }
}

struct PutDigitsCase {
  std::size_t width;
  std::uint64_t value;
  std::string_view expected;
};

// The result is the value modulo 10 to the power of the width: 1234 in three positions gives 234.
// The 11-digit case needs more than 32 bits.
TEST(Field, PutDigitsFillsTheWholeWidthWithLeadingZeros) {
  const PutDigitsCase cases[] = {
      {3, 0, "000"},   {3, 7, "007"},       {3, 100, "100"}, {3, 999, "999"},
      {3, 1000, "000"},  // keeps the lowest digits, as a counter field wraps
      {3, 1234, "234"}, {11, 12345678909, "12345678909"}, {1, 9, "9"},
  };
  for (const auto& c : cases) {
    std::string field(c.width, '#');
    put_digits(std::span<char>(field), c.value);
    EXPECT_EQ(field, c.expected) << c.value;
  }
}

TEST(Field, DigitAndSpaceTests) {
  struct Case {
    std::string_view text;
    bool digits, spaces;
    std::uint64_t value;
  };
  // Empty text counts as spaces but not as digits. digits_value takes a non-digit as a zero in its
  // place, so "12 4" gives 1204 and "12a" gives 120; callers that care must ask is_digits first.
  const Case cases[] = {
      {"0123", true, false, 123}, {"", false, true, 0},      {"    ", false, true, 0},
      {"12 4", false, false, 1204}, {" 123", false, false, 123}, {"12a", false, false, 120},
      {"00000000", true, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_digits(c.text), c.digits) << "'" << c.text << "'";
    EXPECT_EQ(is_spaces(c.text), c.spaces) << "'" << c.text << "'";
    EXPECT_EQ(digits_value(c.text), c.value) << "'" << c.text << "'";
  }
}

// A leading space makes the name empty, while trim_right removes spaces at the end only and keeps
// those in front or between words.
TEST(Field, NameEndsAtItsFirstSpaceAndTrimRight) {
  struct Case {
    std::string_view field, name, trimmed;
  };
  const Case cases[] = {
      {"ZQXFR   ", "ZQXFR", "ZQXFR"},
      {"JOSE DA SILVA   ", "JOSE", "JOSE DA SILVA"},
      {"NOSPACE", "NOSPACE", "NOSPACE"},
      {"   ", "", ""},
      {" LEAD", "", " LEAD"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_in_field(c.field), c.name) << "'" << c.field << "'";
    EXPECT_EQ(trim_right(c.field), c.trimmed) << "'" << c.field << "'";
  }
}

// std::string_view compares chars as unsigned even where char is signed and 0xC9 would be
// negative.
TEST(Field, KeysCompareByteByByteAsUnsigned) {
  // An accented letter (0xC9 "É") sorts after every ASCII letter, and a
  // code padded with a space differs from the same code with a digit.
  EXPECT_LT(std::string_view("Z"), std::string_view("\xC9"));
  EXPECT_LT(std::string_view("0123456789 "), std::string_view("01234567890"));
}

TEST(Field, ViewsAndCopiesOfRecordFields) {
  beneficiary_record r;
  // The whole record is blanked as raw bytes, so fields not set below hold spaces and not leftover
  // memory.
  fill(std::span<char>(reinterpret_cast<char*>(&r), sizeof r), ' ');
  put_text(span(r.cpf), "01234567890");
  put_text(span(r.beneficiary_name), "MARIA");
  EXPECT_EQ(view(r.cpf), "01234567890");
  // The view spans all 40 positions, padding included; name_in_field is what cuts it down to the
  // name.
  EXPECT_EQ(view(r.beneficiary_name).size(), 40u);
  EXPECT_EQ(name_in_field(view(r.beneficiary_name)), "MARIA");
  request_line line;
  copy(line.beneficiary_name, r.beneficiary_name);
  EXPECT_EQ(view(line.beneficiary_name), view(r.beneficiary_name));
  // The name lies at positions 12-51 of the 97-character record.
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&r), sizeof r).substr(11, 5), "MARIA");
}

}  // namespace
}  // namespace zq
