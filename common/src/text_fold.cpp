/*
 * Upper-cases Windows-1252 text and, for folding, also strips accents, byte by byte through upper
 * and plain. The length never changes, so positions in the result match those in the input.
 */
#include "zq/text_fold.h"

namespace zq {
namespace {

unsigned char upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
  // à..þ map to À..Þ, except ÷ (0xF7), which is no letter.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  // These lower-case letters lie outside the regular 0x20 offset: 0xFF - 0x20 would give 0xDF,
  // which is ß.
  switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return c;
  }
}

// An upper-case letter without its accent.
unsigned char plain(unsigned char c) {
  if (c >= 0xC0 && c <= 0xC5) return 'A';
  if (c == 0xC7) return 'C';
  if (c >= 0xC8 && c <= 0xCB) return 'E';
  if (c >= 0xCC && c <= 0xCF) return 'I';
  if (c == 0xD0) return 'D';
  if (c == 0xD1) return 'N';
  if ((c >= 0xD2 && c <= 0xD6) || c == 0xD8) return 'O';
  if (c >= 0xD9 && c <= 0xDC) return 'U';
  if (c == 0xDD || c == 0x9F) return 'Y';
  if (c == 0x8A) return 'S';
  if (c == 0x8E) return 'Z';
  return c;
}

}  // namespace

std::string upper_cp1252(std::string_view cp1252) {
  std::string out(cp1252);
  for (char& c : out) c = static_cast<char>(upper(static_cast<unsigned char>(c)));
  return out;
}

std::string fold_cp1252(std::string_view cp1252) {
  std::string out(cp1252);
  // upper must run first because plain knows only capitals: 0xE7 becomes 0xC7, then 'C'.
  for (char& c : out) c = static_cast<char>(plain(upper(static_cast<unsigned char>(c))));
  return out;
}

}  // namespace zq
