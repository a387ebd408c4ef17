// Fixed-width fields.
//
// Every record and screen field of the system is a run of single-byte
// characters of a fixed width. Text is left-aligned and padded with spaces;
// digit fields hold decimal digits over their whole width, with leading
// zeros. Keys and codes compare byte by byte (as unsigned characters), which
// is what std::string_view's comparison does. A name held in a field ends at
// its first space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace zq {

// A view of a field in a record: a char array member or any span.
template <std::size_t N>
constexpr std::string_view view(const char (&field)[N]) {
  return std::string_view(field, N);
}
template <std::size_t N>
constexpr std::span<char> span(char (&field)[N]) {
  return std::span<char>(field, N);
}

// Left-aligns `text` in the field and pads with spaces; a longer text is cut
// to the field's width.
inline void put_text(std::span<char> field, std::string_view text) {
  const std::size_t n = text.size() < field.size() ? text.size() : field.size();
  if (n) std::memcpy(field.data(), text.data(), n);
  if (field.size() > n) std::memset(field.data() + n, ' ', field.size() - n);
}

// Fills the field with one character ('0', ' ').
inline void fill(std::span<char> field, char c) {
  if (!field.empty()) std::memset(field.data(), c, field.size());
}

// Writes `value` over the whole width with leading zeros. A value with more
// digits than the field keeps its lowest digits (the field wraps, as a
// counter field does).
inline void put_digits(std::span<char> field, std::uint64_t value) {
  for (std::size_t i = field.size(); i-- > 0;) {
    field[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when the text is not empty and every character is a decimal digit.
constexpr bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

// True when every character is a space (an empty text counts as spaces).
constexpr bool is_spaces(std::string_view text) {
  for (char c : text)
    if (c != ' ') return false;
  return true;
}

// The value of a digit field; characters that are not digits count as 0.
constexpr std::uint64_t digits_value(std::string_view text) {
  std::uint64_t v = 0;
  for (char c : text) v = v * 10 + (is_digit(c) ? static_cast<std::uint64_t>(c - '0') : 0);
  return v;
}

// "A name ends at its first space": the field up to, not including, its
// first space (the whole field when it has none).
constexpr std::string_view name_in_field(std::string_view field) {
  const auto p = field.find(' ');
  return p == std::string_view::npos ? field : field.substr(0, p);
}

// The text without its trailing spaces.
constexpr std::string_view trim_right(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

// Copies a field into another of the same width.
template <std::size_t N>
inline void copy(char (&to)[N], const char (&from)[N]) {
  std::memcpy(to, from, N);
}

}  // namespace zq
