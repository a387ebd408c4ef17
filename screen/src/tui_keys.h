// Keys as the text UI sees them, apart from curses: a typed character (as
// its Windows-1252 byte) or one of the named keys.
#pragma once

namespace zq::screen::tui {

enum class KeyName {
  none,  // no key (time-out)
  character,  // a typed character, in Key::ch
  enter,
  escape,
  backspace,
  delete_key,
  tab,
  back_tab,
  up,
  down,
  left,
  right,
  home,
  end,
  page_up,
  page_down,
  resize,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  interrupt,  // Ctrl-C: the person wants out (asked before anything is lost)
  other,  // any other key
};

struct Key {
  KeyName name = KeyName::none;
  char ch = 0;  // Windows-1252, for character

  bool is_char() const { return name == KeyName::character; }
  // The typed letter, upper-cased (for letter shortcuts), or 0.
  char letter() const {
    if (!is_char()) return 0;
    if (ch >= 'a' && ch <= 'z') return static_cast<char>(ch - 'a' + 'A');
    return ch;
  }
};

}  // namespace zq::screen::tui
