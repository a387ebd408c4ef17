/*
 * Checks the text and record building of the procedure search on fixed inputs, with no screen and
 * no data file. Two tests cover the conversions from a typed text to an 8-digit code and from the
 * code to its displayed form. The last compares a whole request line as raw bytes, so a field that
 * moves, changes width or gets another filler fails it.
 */
#include "code_search.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal_files.h"
#include "zq/field.h"

namespace zq::terminal {
namespace {

TEST(NormaliseCode, KeepsTheDigitsOfTheFirstEightCharacters) {
  const struct {
    std::string typed, code;
  } cases[] = {
      {"1234", "00001234"},
      {"4.03.01", "00040301"},
      {"1.01.01.01-2", "00010101"},  // only "1.01.01." is looked at
      {"40301012", "40301012"},
      {"403010129", "40301012"},  // the ninth character is ignored
      {"", "00000000"},
      {"abc-def", "00000000"},
      {" 1 2 3", "00000123"},
      {"12 34 56 78", "00123456"},
  };
  for (const auto& c : cases) {
    // The text sits at the start of a 40-space field, so trailing spaces are tested too: "1234"
    // leaves four of them among the first eight characters and they must add no digits.
    std::string field(40, ' ');
    field.replace(0, c.typed.size(), c.typed);
    EXPECT_EQ(normalise_code(field), c.code) << '"' << c.typed << '"';
  }
}

TEST(DisplayCode, LeadingZerosBecomeSpacesButTheLastDigitStays) {
  EXPECT_EQ(display_code("00012345"), "   12345");
  EXPECT_EQ(display_code("00000000"), "       0");
  EXPECT_EQ(display_code("40301012"), "40301012");
  EXPECT_EQ(display_code("00000010"), "      10");
}

TEST(BuildRequestLine, MatchesTheFixtureByteForByte) {
  amb_record procedure;
  put_text(span(procedure.amb_code), "40301012");
  put_text(span(procedure.amb_description), "HEMOGRAMA COMPLETO");
  beneficiary_record ben;
  put_text(span(ben.cpf), "12345678901");
  put_text(span(ben.beneficiary_name), "MARIA DA SILVA");
  put_text(span(ben.beneficiary_code), "00042");
  put_text(span(ben.beneficiary_text), "PLANO OURO");
  put_text(span(ben.beneficiary_flag), "3");
  std::string shown(40, ' ');
  shown.replace(0, 14, "MARIA DA SILVA");

  const request_line line = build_request_line(procedure, ben, "0012", shown);
  const std::string bytes(reinterpret_cast<const char*>(&line), sizeof line);
  // The widths are 8 + 50 + 5 + 1 + 4 + 26 + 40 + 20 = 154; the 26 zeros cover the four central
  // numbers.
  const std::string expected = std::string("40301012") + "HEMOGRAMA COMPLETO" + std::string(32, ' ') +
                               "00042" + "3" + "0012" + std::string(26, '0') + "MARIA DA SILVA" +
                               std::string(26, ' ') + std::string(20, ' ');
  ASSERT_EQ(expected.size(), 154u);
  EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace zq::terminal
