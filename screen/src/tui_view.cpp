#include "tui_view.h"

#include <algorithm>

#include "tui_terminal.h"
#include "zq/field.h"
#include "zq/text_code.h"

namespace zq::screen::tui {
namespace {

constexpr int kGridFirst = 5;

// Each key as " F5/P " in the key style, then " Pesquisar ".
void draw_keys(int y, int x, const std::vector<KeyHelp>& keys) {
  for (const auto& k : keys) {
    if (x >= screen_cols()) break;
    x += draw_label(y, x, " " + k.keys + " ", Style::kKey);
    x += draw_label(y, x, " " + k.label + " ");
  }
}

int keys_width(const std::vector<KeyHelp>& keys) {
  int width = 0;
  for (const auto& k : keys) width += label_width(k.keys) + label_width(k.label) + 4;
  return width;
}

void draw_title(const ScreenState& state) {
  clear_row(0, Style::kTitle);
  draw_label(0, 1, state.installing ? "ZQ  Instalação do terminal" : "ZQ  Autorização de procedimentos",
             Style::kTitle);
  if (!state.provider.empty()) {
    const std::string right = zq::to_cp1252("Prestador ") + state.provider + " ";
    draw_text(0, screen_cols() - static_cast<int>(right.size()), right, -1, Style::kTitle);
  }
}

void draw_grid(const ScreenState& state, bool grid_focus) {
  const Layout l = layout();
  const int count = static_cast<int>(state.grid.size());
  clear_row(kGridFirst - 1);
  draw_label(kGridFirst - 1, 0, "Código    Descrição / situação", Style::kBold);
  if (count > 0) {
    std::string where = std::to_string(count) + (count == 1 ? " linha" : " linhas");
    if (count > l.grid_rows)
      where = std::to_string(state.grid_top + 1) + "-" +
              std::to_string(std::min(count, state.grid_top + l.grid_rows)) + " de " + where;
    draw_label(kGridFirst - 1, screen_cols() - label_width(where) - 1, where, Style::kBold);
  }
  for (int r = 0; r < l.grid_rows; ++r) {
    const int i = state.grid_top + r;
    const int y = l.grid_first + r;
    if (i < count) {
      const bool lit = grid_focus && state.grid_cursor_shown && i == state.grid_cursor;
      draw_text(y, 0, state.grid[static_cast<std::size_t>(i)], screen_cols(),
                lit ? Style::kHighlight : Style::kNormal);
    } else {
      clear_row(y);
    }
  }
  if (count == 0 && !state.beneficiary_name.empty())
    draw_label(l.grid_first + 1, 2, "(nenhum procedimento na lista)");
}

}  // namespace

Layout layout() {
  const int rows = std::max(screen_rows(), 12);
  Layout l;
  l.grid_first = kGridFirst;
  l.prompt_row = rows - 4;
  l.status_row = rows - 3;
  l.keys_row = rows - 1;
  l.grid_rows = std::max(1, l.prompt_row - kGridFirst);
  return l;
}

void follow_cursor(ScreenState& state) {
  const int count = static_cast<int>(state.grid.size());
  const int rows = layout().grid_rows;
  state.grid_cursor = std::clamp(state.grid_cursor, 0, std::max(0, count - 1));
  if (state.grid_cursor < state.grid_top) state.grid_top = state.grid_cursor;
  if (state.grid_cursor >= state.grid_top + rows) state.grid_top = state.grid_cursor - rows + 1;
  state.grid_top = std::clamp(state.grid_top, 0, std::max(0, count - rows));
}

void draw_screen(const ScreenState& state, bool grid_focus) {
  const Layout l = layout();
  clear_all();
  hide_cursor();
  draw_title(state);
  if (!state.installing) {
    draw_label(1, 0, "Beneficiário: ", Style::kBold);
    draw_text(1, 14, state.beneficiary_name);
    draw_text(2, 14, state.beneficiary_text);
    draw_text(3, 0, state.notice, screen_cols(), Style::kNotice);
    draw_grid(state, grid_focus);
  }
  int x = 0;
  if (!state.prompt_label.empty()) x = draw_label(l.prompt_row, 0, state.prompt_label, Style::kBold) + 1;
  if (state.editor)
    draw_text(l.prompt_row, x, state.editor->shown(), static_cast<int>(state.editor->shown_width()),
              Style::kField);
  else
    draw_text(l.prompt_row, x, state.prompt_value);
  if (!state.status.empty()) draw_label(l.status_row, 0, state.status, Style::kNotice);
  horizontal_line(l.keys_row - 1);
  if (!state.keys_cleared) draw_keys(l.keys_row, 0, state.keys);
}

void place_cursor(const ScreenState& state) {
  if (!state.editor) return;
  const int x = state.prompt_label.empty() ? 0 : label_width(state.prompt_label) + 1;
  cursor_at(layout().prompt_row, x + static_cast<int>(state.editor->shown_cursor()));
}

void draw_dialog(const std::string& title, const std::vector<std::string>& cp1252_lines,
                 const std::vector<KeyHelp>& keys) {
  int width = std::max(label_width(title) + 6, keys_width(keys) + 4);
  for (const auto& line : cp1252_lines) width = std::max(width, static_cast<int>(line.size()) + 4);
  width = std::min(width, screen_cols());
  const int height = static_cast<int>(cp1252_lines.size()) + (keys.empty() ? 2 : 4);
  const int y = std::max(0, (screen_rows() - height) / 2 - 1);
  const int x = std::max(0, (screen_cols() - width) / 2);
  frame(y, x, height, width, title);
  for (std::size_t i = 0; i < cp1252_lines.size(); ++i)
    draw_text(y + 1 + static_cast<int>(i), x + 2, cp1252_lines[i], width - 4);
  if (!keys.empty()) draw_keys(y + height - 2, x + 2, keys);
}

int list_box_rows() { return std::max(1, layout().prompt_row - 3 - 2); }

void draw_list_box(const std::string& title, const std::vector<std::string>& lines, int cursor,
                   int& top) {
  const int rows = list_box_rows();
  const int count = static_cast<int>(lines.size());
  if (cursor < top) top = cursor;
  if (cursor >= top + rows) top = cursor - rows + 1;
  top = std::clamp(top, 0, std::max(0, count - rows));
  const int width = std::min(screen_cols(), 64);
  const int x = std::max(0, (screen_cols() - width) / 2);
  const int y = 3;
  frame(y, x, rows + 2, width, title);
  for (int r = 0; r < rows && top + r < count; ++r) {
    const int i = top + r;
    draw_text(y + 1 + r, x + 2, lines[static_cast<std::size_t>(i)], width - 4,
              i == cursor ? Style::kHighlight : Style::kNormal);
  }
  if (count == 0) draw_label(y + 1, x + 2, "Nenhum procedimento encontrado");
  if (count > rows) {
    const std::string where = std::to_string(top + 1) + "-" + std::to_string(std::min(count, top + rows)) +
                              " de " + std::to_string(count);
    draw_label(y + rows + 1, x + width - label_width(where) - 3, " " + where + " ", Style::kBold);
  }
}

}  // namespace zq::screen::tui
