/*
 * Checks upper-casing and accent folding of Windows-1252 bytes, and the check digits of CPF
 * numbers. Both tests run over tables of cases, including empty text.
 */
#include "zq/text_fold.h"

#include <gtest/gtest.h>

#include "zq/cpf.h"

namespace zq {
namespace {

TEST(TextFold, UpperAndPlain) {
  struct Case {
    std::string_view text, upper, folded;
  };
  // Æ and ß must survive folding, since neither has a single plain letter here.
  const Case cases[] = {
      {"consulta", "CONSULTA", "CONSULTA"},
      {"consult\xF3rio", "CONSULT\xD3RIO", "CONSULTORIO"},        // ó
      {"CONSULT\xD3RIO", "CONSULT\xD3RIO", "CONSULTORIO"},
      {"avalia\xE7\xE3o ger", "AVALIA\xC7\xC3O GER", "AVALIACAO GER"},  // ç ã
      {"\xE0\xE2\xE4\xE9\xEA\xED\xF5\xFA\xFC\xF1", "\xC0\xC2\xC4\xC9\xCA\xCD\xD5\xDA\xDC\xD1",
       "AAAEEIOUUN"},
      {"\xF7 \xD7 4.03-01", "\xF7 \xD7 4.03-01", "\xF7 \xD7 4.03-01"},  // ÷ × and digits stay
      {"\x9A\x9E\xFF\xE6\xDF", "\x8A\x8E\x9F\xC6\xDF", "SZY\xC6\xDF"},    // š ž ÿ æ ß
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upper_cp1252(c.text), c.upper) << c.text;
    EXPECT_EQ(fold_cp1252(c.text), c.folded) << c.text;
  }
}

TEST(Cpf, CheckDigits) {
  struct Case {
    std::string_view cpf;
    bool holds;
  };
  // Numbers of one repeated digit hold, as only the arithmetic is tested; a wrong length or a
  // letter fails.
  const Case cases[] = {
      {"12345678909", true},  {"12345678901", false}, {"12345678900", false},
      {"00000000000", true},  {"11111111111", true},  {"52998224725", true},
      {"52998224724", false}, {"00000000123", false}, {"1234567890", false},
      {"1234567890a", false}, {"123456789091", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(cpf_check_digits_hold(c.cpf), c.holds) << c.cpf;
  // The weighted sum of the nine digits is 210, and 2100 mod 11 is 10, written as 0; with that
  // digit the second sum is 255, and 2550 mod 11 is 9.
  EXPECT_EQ(cpf_with_check_digits("123456789"), "12345678909");
  EXPECT_EQ(cpf_with_check_digits("529982247"), "52998224725");
}

}  // namespace
}  // namespace zq
