#include "tui_input.h"

#include "desk_search.h"
#include "zq/field.h"
#include "zq/text_fold.h"

namespace zq::screen::tui {

LineEditor::LineEditor(InputKind kind, std::size_t max_chars, std::string_view initial)
    : kind_(kind), max_(max_chars) {
  for (char c : initial)
    if (text_.size() < max_ && (kind_ == InputKind::kText || kind_ == InputKind::kUpper ||
                                (kind_ == InputKind::kTypedCode && desk::is_code_character(c)) ||
                                zq::is_digit(c)))
      text_ += kind_ == InputKind::kUpper ? zq::upper_cp1252(std::string(1, c))[0] : c;
  cursor_ = text_.size();
}

bool LineEditor::handle(const Key& key) {
  const bool free_cursor = kind_ == InputKind::kText || kind_ == InputKind::kUpper;
  switch (key.name) {
    case KeyName::kChar: {
      char c = key.ch;
      if (kind_ == InputKind::kUpper) c = zq::upper_cp1252(std::string(1, c))[0];
      if (kind_ == InputKind::kTypedCode && !desk::is_code_character(c)) return true;
      if (kind_ == InputKind::kCpf && (c == '.' || c == '-')) return true;
      if (kind_ == InputKind::kCode && (c == '.' || c == '-' || c == '/' || c == ' ')) return true;
      if ((kind_ == InputKind::kDigits || kind_ == InputKind::kCpf || kind_ == InputKind::kCode) &&
          !zq::is_digit(c))
        return true;  // refused, but handled
      if (static_cast<unsigned char>(c) < 0x20 || text_.size() >= max_) return true;
      text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(cursor_), c);
      ++cursor_;
      return true;
    }
    case KeyName::kBackspace:
      if (cursor_ > 0) {
        text_.erase(--cursor_, 1);
      }
      return true;
    case KeyName::kDelete:
      if (free_cursor && cursor_ < text_.size()) text_.erase(cursor_, 1);
      return true;
    case KeyName::kLeft:
      if (free_cursor && cursor_ > 0) --cursor_;
      return true;
    case KeyName::kRight:
      if (free_cursor && cursor_ < text_.size()) ++cursor_;
      return true;
    case KeyName::kHome:
      if (free_cursor) cursor_ = 0;
      return true;
    case KeyName::kEnd:
      cursor_ = text_.size();
      return true;
    default: return false;
  }
}

std::string LineEditor::shown() const {
  return kind_ == InputKind::kCpf ? cpf_shown(text_) : text_;
}

std::size_t LineEditor::shown_cursor() const {
  return kind_ == InputKind::kCpf ? cpf_shown(text_.substr(0, cursor_)).size() : cursor_;
}

std::size_t LineEditor::shown_width() const {
  return kind_ == InputKind::kCpf ? cpf_shown(std::string(max_, '0')).size() : max_;
}

std::string zero_filled(std::string_view digits, std::size_t width) {
  if (digits.size() >= width) return std::string(digits.substr(digits.size() - width));
  return std::string(width - digits.size(), '0') + std::string(digits);
}

std::string cpf_shown(std::string_view digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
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
  std::size_t cut = text.rfind(' ', width);
  if (cut == std::string_view::npos || cut == 0) cut = width;
  taken = start + cut;
  return std::string(zq::trim_right(text.substr(0, cut)));
}

}  // namespace zq::screen::tui
