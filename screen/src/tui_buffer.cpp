/*
 * Keeps a grid of character cells and a queue of keys in memory, and records which buffer is
 * active. Constructing a ScreenBuffer makes it the one active_buffer returns. Drawing arrives
 * through put, keys leave through next_key, and row, text and find_row read the picture back.
 */
#include "tui_buffer.h"

namespace zq::screen::tui {
namespace {

ScreenBuffer* g_buffer = nullptr;

}  // namespace

ScreenBuffer* active_buffer() { return g_buffer; }

ScreenBuffer::ScreenBuffer(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(static_cast<std::size_t>(rows * cols)) {
  // A newer buffer takes over from an older one, which does not become active again when the newer
  // one goes.
  g_buffer = this;
}

ScreenBuffer::~ScreenBuffer() {
  // The test keeps the end of an older buffer from switching off a newer one.
  if (g_buffer == this) g_buffer = nullptr;
}

void ScreenBuffer::type(const std::vector<Key>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }

void ScreenBuffer::type_text(const std::string& cp1252) {
  for (char c : cp1252) keys_.push_back({KeyName::character, c});
}

std::string ScreenBuffer::row(int y) const {
  std::string out;
  std::size_t kept = 0;
  for (int x = 0; x < cols_; ++x) {
    const std::string& ch = cells_[static_cast<std::size_t>(y * cols_ + x)].ch;
    out += ch;
    // kept counts bytes, not columns, since a cell may hold several UTF-8 bytes; cutting there
    // can't split a character.
    if (ch != " ") kept = out.size();
  }
  out.resize(kept);
  return out;
}

std::string ScreenBuffer::text() const {
  std::string out;
  for (int y = 0; y < rows_; ++y) out += row(y) + "\n";
  return out;
}

Style ScreenBuffer::style_at(int y, int x) const {
  return cells_[static_cast<std::size_t>(y * cols_ + x)].style;
}

int ScreenBuffer::find_row(const std::string& what) const {
  for (int y = 0; y < rows_; ++y)
    if (row(y).find(what) != std::string::npos) return y;
  return -1;
}

void ScreenBuffer::clear() {
  for (Cell& c : cells_) c = Cell{};
}

void ScreenBuffer::put(int y, int x, const std::string& utf8_char, Style style) {
  // Drawing beyond the edge is dropped, so text that is too long is clipped and does not run into
  // the next row.
  if (y < 0 || y >= rows_ || x < 0 || x >= cols_) return;
  cells_[static_cast<std::size_t>(y * cols_ + x)] = {utf8_char, style};
}

bool ScreenBuffer::next_key(Key& key) {
  if (keys_.empty()) return false;
  key = keys_.front();
  keys_.pop_front();
  return true;
}

}  // namespace zq::screen::tui
