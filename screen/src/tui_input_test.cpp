/*
 * Checks the field editor and the text helpers by feeding keys one at a time through type() and
 * comparing the stored text with the shown one. No terminal is needed, as the editor takes plain
 * Key values.
 */
#include "tui_input.h"

#include <gtest/gtest.h>

namespace zq::screen::tui {
namespace {

void type(LineEditor& e, std::string_view keys) {
  for (char c : keys) e.handle({KeyName::character, c});
}

TEST(LineEditor, ProviderCodeTakesDigitsOnly) {
  LineEditor e(InputKind::digits, 4);
  type(e, "1a2 -34567");
  EXPECT_EQ(e.text(), "1234");
  e.handle({KeyName::backspace});
  EXPECT_EQ(e.text(), "123");
  EXPECT_EQ(zero_filled(e.text(), 4), "0123");
  EXPECT_EQ(zero_filled("", 4), "0000");
}

// Thirteen digits are typed and the last two are refused at the limit of 11; the dots and the dash
// do not count towards it.
TEST(LineEditor, CpfTypedWithDotsAndDash) {
  LineEditor e(InputKind::cpf, 11);
  type(e, "123.456.789-0123");
  EXPECT_EQ(e.text(), "12345678901");
  EXPECT_EQ(e.shown(), "123.456.789-01");
  EXPECT_EQ(e.shown_width(), 14u);
  LineEditor short_cpf(InputKind::cpf, 11);
  type(short_cpf, "1234");
  EXPECT_EQ(short_cpf.shown(), "123.4");
  EXPECT_EQ(short_cpf.shown_cursor(), 5u);
  EXPECT_EQ(zero_filled(short_cpf.text(), 11), "00000001234");
}

TEST(LineEditor, CodeTypedAsPrinted) {
  struct Case {
    const char* typed;
    const char* text;
  };
  const Case cases[] = {
      {"4.03.01", "40301"},
      {"1.01.01.01-2", "10101012"},  // every digit counts, not the first 8 characters
      {"7070 7278", "70707278"},
      {"70707278999", "70707278"},  // 8 digits at most
      {"A1b/2", "12"},
  };
  for (const auto& c : cases) {
    LineEditor e(InputKind::code, 8);
    type(e, c.typed);
    EXPECT_EQ(e.text(), c.text) << c.typed;
    EXPECT_EQ(e.shown(), c.text);
  }
}

TEST(LineEditor, TextEditsAtTheCursor) {
  LineEditor e(InputKind::text, 10);
  type(e, "CONSULA");
  e.handle({KeyName::left});
  e.handle({KeyName::character, 'T'});
  EXPECT_EQ(e.text(), "CONSULTA");
  e.handle({KeyName::home});
  e.handle({KeyName::delete_key});
  type(e, "\xC7");  // a Windows-1252 letter is one character
  EXPECT_EQ(e.text(), "\xC7ONSULTA");
  // Only two of the three fit: eight characters grow to ten and Z is refused.
  type(e, "XYZ");
  EXPECT_EQ(e.text().size(), 10u);
  EXPECT_FALSE(e.handle({KeyName::f5}));
}

TEST(WrapLine, BreaksAtSpaces) {
  std::size_t taken = 0;
  EXPECT_EQ(wrap_line("Solicite guia manual do(s) procedimento(s)", 20, taken), "Solicite guia manual");
  // The break is the space at index 20, which is not counted as taken.
  EXPECT_EQ(taken, 20u);
  EXPECT_EQ(wrap_line("  curto  ", 20, taken), "curto");
  // With no space to break at, the word is cut at the width.
  EXPECT_EQ(wrap_line("semespacosnenhumaqui", 8, taken), "semespac");
}

}  // namespace
}  // namespace zq::screen::tui
