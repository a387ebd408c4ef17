// Editing of the text UI's input fields, apart from curses. Text is held in
// Windows-1252, one byte a character, which is also one screen column.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tui_keys.h"

namespace zq::screen::tui {

enum class InputKind {
  digits,  // decimal digits only (provider codes)
  cpf,     // up to 11 digits; dots and dashes may be typed and are dropped
  code,    // a procedure code: digits; dots, dashes, slashes and spaces
            // may be typed (as codes are printed) and are dropped
  text,    // any character
  upper,   // any character, letters turned to upper case as typed (the
            // tables' descriptions are upper-case)
  typed_code,  // a code typed on the grid: digits and the dots, dashes,
               // slashes and spaces of a printed code, all kept (the form
               // tells an AMB code from a TUSS code)
};

class LineEditor {
 public:
  LineEditor(InputKind kind, std::size_t max_chars, std::string_view initial = "");

  // Applies an editing key (characters, Backspace, Delete, Left, Right,
  // Home, End). Returns false for keys that are not editing keys.
  bool handle(const Key& key);

  const std::string& text() const { return text_; }
  // The text as shown (a CPF with its dots and dash) and the cursor in it.
  std::string shown() const;
  std::size_t shown_cursor() const;
  std::size_t shown_width() const;  // the field's width on screen

 private:
  InputKind kind_;
  std::size_t max_;
  std::string text_;
  std::size_t cursor_ = 0;
};

// The digits right-aligned over `width`, with leading zeros ("12" -> "0012").
// Digits beyond the width are cut from the left.
std::string zero_filled(std::string_view digits, std::size_t width);

// "12345678901" -> "123.456.789-01"; fewer digits give the mask's start.
std::string cpf_shown(std::string_view digits);

// Lines of at most `width` columns, broken at spaces where possible.
std::string wrap_line(std::string_view text, std::size_t width, std::size_t& taken);

}  // namespace zq::screen::tui
