/*
 * Holds the text of one input field and fits text to fixed widths. LineEditor stores only the
 * characters its kind accepts, up to a limit, and adds the CPF mask only when showing them, so
 * text() can go to zero_filled() as it is. Inserting and erasing rely on the cursor staying
 * between 0 and the text's length. wrap_line() gives one line a call and reports how far the
 * caller must advance.
 */
#include "tui_input.h"

#include "desk_search.h"
#include "zq/field.h"
#include "zq/text_fold.h"

namespace zq::screen::tui {

LineEditor::LineEditor(InputKind kind, std::size_t max_chars, std::string_view initial)
    : kind_(kind), max_(max_chars) {
  for (char c : initial)
    if (text_.size() < max_ && (kind_ == InputKind::text || kind_ == InputKind::upper ||
                                (kind_ == InputKind::typed_code && desk::is_code_character(c)) ||
                                zq::is_digit(c)))
      text_ += kind_ == InputKind::upper ? zq::upper_cp1252(std::string(1, c))[0] : c;
  cursor_ = text_.size();
}

bool LineEditor::handle(const Key& key) {
  // The digit and code kinds keep the cursor at the end of the text, so typing appends and
  // Backspace takes the last character.
  const bool free_cursor = kind_ == InputKind::text || kind_ == InputKind::upper;
  switch (key.name) {
    case KeyName::character: {
      char c = key.ch;
      if (kind_ == InputKind::upper) c = zq::upper_cp1252(std::string(1, c))[0];
      if (kind_ == InputKind::typed_code && !desk::is_code_character(c)) return true;
      if (kind_ == InputKind::cpf && (c == '.' || c == '-')) return true;
      if (kind_ == InputKind::code && (c == '.' || c == '-' || c == '/' || c == ' ')) return true;
      if ((kind_ == InputKind::digits || kind_ == InputKind::cpf || kind_ == InputKind::code) &&
          !zq::is_digit(c))
        return true;  // refused, but handled
      // Without the unsigned cast, a letter such as 0xC7 would be negative where char is signed
      // and be refused as a control character.
      if (static_cast<unsigned char>(c) < 0x20 || text_.size() >= max_) return true;
      text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(cursor_), c);
      ++cursor_;
      return true;
    }
    case KeyName::backspace:
      if (cursor_ > 0) {
        text_.erase(--cursor_, 1);
      }
      return true;
    case KeyName::delete_key:
      if (free_cursor && cursor_ < text_.size()) text_.erase(cursor_, 1);
      return true;
    case KeyName::left:
      if (free_cursor && cursor_ > 0) --cursor_;
      return true;
    case KeyName::right:
      if (free_cursor && cursor_ < text_.size()) ++cursor_;
      return true;
    case KeyName::home:
      if (free_cursor) cursor_ = 0;
      return true;
    case KeyName::end:
      cursor_ = text_.size();
      return true;
    default: return false;
  }
}

std::string LineEditor::shown() const {
  return kind_ == InputKind::cpf ? cpf_shown(text_) : text_;
}

std::size_t LineEditor::shown_cursor() const {
  // Masks only the part before the cursor: after four digits that is "123.4", so column 5.
  return kind_ == InputKind::cpf ? cpf_shown(text_.substr(0, cursor_)).size() : cursor_;
}

std::size_t LineEditor::shown_width() const {
  return kind_ == InputKind::cpf ? cpf_shown(std::string(max_, '0')).size() : max_;
}

std::string zero_filled(std::string_view digits, std::size_t width) {
  if (digits.size() >= width) return std::string(digits.substr(digits.size() - width));
  return std::string(width - digits.size(), '0') + std::string(digits);
}

std::string cpf_shown(std::string_view digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A mark is written just before the digit that follows it, so three digits show as "123" with
    // no dot yet.
    if (i == 3 || i == 6) out += '.';
    if (i == 9) out += '-';
    out += digits[i];
  }
  return out;
}

std::string wrap_line(std::string_view text, std::size_t width, std::size_t& taken) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  text = text.substr(start);
  if (text.size() <= width) {
    taken = start + text.size();
    return std::string(zq::trim_right(text));
  }
  // The search includes position `width` itself, so a word ending right at the limit stays whole;
  // the space is left for the next call to skip. `width` must be above 0, or `taken` could stay 0
  // and a caller's loop would not end.
  std::size_t cut = text.rfind(' ', width);
  if (cut == std::string_view::npos || cut == 0) cut = width;
  taken = start + cut;
  return std::string(zq::trim_right(text.substr(0, cut)));
}

}  // namespace zq::screen::tui
