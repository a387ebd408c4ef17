// A screen the text UI draws into instead of the terminal: rows x columns
// of cells, each a character and its style, with the keys a test types
// taken from a list. While a ScreenBuffer lives, every drawing and key
// call of tui_terminal.h goes to it, so the layout of each screen and the
// prompts' handling of keys can be tested without a terminal.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "tui_keys.h"
#include "tui_terminal.h"

namespace zq::screen::tui {

// Thrown by read_key when a buffer's keys have run out: a prompt asked for
// more than the test typed (a test-only outcome; nothing else catches it).
struct NoMoreKeys : std::runtime_error {
  NoMoreKeys() : std::runtime_error("the test typed no more keys") {}
};

class ScreenBuffer {
 public:
  ScreenBuffer(int rows, int cols);
  ~ScreenBuffer();  // the UI draws on the terminal again
  ScreenBuffer(const ScreenBuffer&) = delete;
  ScreenBuffer& operator=(const ScreenBuffer&) = delete;

  // Keys for the prompts, taken in order by read_key.
  void type(const std::vector<Key>& keys);
  void type_text(const std::string& cp1252);  // one character a byte
  std::size_t keys_left() const { return keys_.size(); }

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Row `y` as UTF-8 text, trailing spaces removed; text() is every row,
  // each followed by a line end.
  std::string row(int y) const;
  std::string text() const;
  Style style_at(int y, int x) const;
  // The first row holding `what` (UTF-8), or -1.
  int find_row(const std::string& what) const;

  // For tui_terminal.cpp.
  void clear();
  void put(int y, int x, const std::string& utf8_char, Style style);
  bool next_key(Key& key);
  void drop_keys() {}  // typed-ahead keys of a test are meant for the prompts
  int cursor_y = -1, cursor_x = -1;
  bool cursor_shown = false;

 private:
  struct Cell {
    std::string ch = " ";
    Style style = Style::normal;
  };
  int rows_;
  int cols_;
  std::vector<Cell> cells_;
  std::deque<Key> keys_;
};

// The buffer drawn into now, or nullptr when the UI draws on the terminal.
ScreenBuffer* active_buffer();

}  // namespace zq::screen::tui
