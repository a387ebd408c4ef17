// Keys as the text UI sees them, apart from curses: a typed character (as
// its Windows-1252 byte) or one of the named keys.
#pragma once

namespace zq::screen::tui {

enum class KeyName {
  kNone,  // no key (time-out)
  kChar,  // a typed character, in Key::ch
  kEnter,
  kEscape,
  kBackspace,
  kDelete,
  kTab,
  kBackTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kResize,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kInterrupt,  // Ctrl-C: the person wants out (asked before anything is lost)
  kOther,  // any other key
};

struct Key {
  KeyName name = KeyName::kNone;
  char ch = 0;  // Windows-1252, for kChar

  bool is_char() const { return name == KeyName::kChar; }
  // The typed letter, upper-cased (for letter shortcuts), or 0.
  char letter() const {
    if (!is_char()) return 0;
    if (ch >= 'a' && ch <= 'z') return static_cast<char>(ch - 'a' + 'A');
    return ch;
  }
};

}  // namespace zq::screen::tui
