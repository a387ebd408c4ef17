/*
 * Draws the whole text screen afresh from a ScreenState and keeps nothing of its own between
 * calls. layout() derives the rows from the window's height; drawing, cursor placing and scrolling
 * all ask it, so they agree after a change of window size. take_grid() moves new lines into the
 * state and follow_cursor() then corrects the scroll position, while draw_screen() only reads the
 * state. Boxes are painted over what draw_screen() left, so they must come after it.
 */
#include "tui_view.h"

#include <algorithm>

#include "tui_terminal.h"
#include "zq/screen/data_block.h"
#include "zq/field.h"
#include "zq/text_code.h"

namespace zq::screen::tui {
namespace {

// Rows 0 to 3 hold the title, the beneficiary's two lines and the notice; row 4 holds the column
// headings.
constexpr int kGridFirst = 5;

// Each key as " F5/P " in the key style, then "Pesquisar ".
void draw_keys(int y, int x, const std::vector<KeyHelp>& keys) {
  // Keys that would start past the right edge are left out. Each takes its two texts plus three
  // spaces, the sum keys_width() adds up, so the two must change together.
  for (const auto& k : keys) {
    if (x >= screen_cols()) break;
    x += draw_label(y, x, " " + k.keys + " ", Style::key);
    x += draw_label(y, x, k.label + " ");
  }
}

// Grid columns: the code, the description and, after the answer, the verdict.
constexpr int kCodeColumn = 0;
constexpr int kDescriptionColumn = 9;
constexpr int kDescriptionWidth = 50;
// The verdict starts at column 9 + 50 + 1 = 60 and ends at column 79, which just fills the 80
// columns of kNeededCols.
constexpr int kVerdictColumn = kDescriptionColumn + kDescriptionWidth + 1;
constexpr int kVerdictWidth = 20;

// The row of line `i`: as taken (with kept verdicts), or split afresh.
GridRow row_of(const ScreenState& state, std::size_t i) {
  // grid_rows is used only when it matches the grid in length; otherwise the line is split with
  // its entry in grid_codes, which must be as long as grid.
  if (state.grid_rows.size() == state.grid.size()) return state.grid_rows[i];
  return split_grid_line(state.grid[i], state.grid_codes[i]);
}

bool any_verdict(const ScreenState& state) {
  for (std::size_t i = 0; i < state.grid.size(); ++i)
    if (!row_of(state, i).verdict.empty()) return true;
  return false;
}

void draw_grid_row(int y, const GridRow& row, const std::string& raw, bool lit) {
  const Style base = lit ? Style::highlight : Style::normal;
  if (!row.split) {
    draw_text(y, 0, raw, screen_cols(), base);
    return;
  }
  // Paints the whole row first, so that the highlight also covers the gaps between the columns.
  draw_text(y, 0, "", screen_cols(), base);
  draw_text(y, kCodeColumn, row.code, kDescriptionColumn - kCodeColumn, base);
  draw_text(y, kDescriptionColumn, row.description, kDescriptionWidth, base);
  if (row.verdict.empty()) return;
  // The highlight wins over the verdict's own style. Only the exact text AUTORIZADO is good; a
  // reason or an error is drawn as bad.
  const Style verdict = lit ? Style::highlight : row.verdict == "AUTORIZADO" ? Style::good : Style::bad;
  draw_text(y, kVerdictColumn, row.verdict, kVerdictWidth, verdict);
}

void draw_title(const ScreenState& state) {
  clear_row(0, Style::title);
  draw_label(0, 1, state.installing ? "ZQ  Instalação do terminal" : "ZQ  Autorização de procedimentos",
             Style::title);
  if (!state.provider.empty()) {
    // Windows-1252 text takes one byte per column, so the string's size is its width and places it
    // against the right edge.
    const std::string right = zq::to_cp1252("Prestador ") + state.provider + " ";
    draw_text(0, screen_cols() - static_cast<int>(right.size()), right, -1, Style::title);
  }
}

void draw_grid(const ScreenState& state, bool grid_focus) {
  const Layout l = layout();
  const int count = static_cast<int>(state.grid.size());
  clear_row(kGridFirst - 1);
  if (count == 0 && state.beneficiary_name.empty()) return;
  draw_label(kGridFirst - 1, kCodeColumn, "Código", Style::bold);
  draw_label(kGridFirst - 1, kDescriptionColumn, "Descrição", Style::bold);
  if (any_verdict(state)) draw_label(kGridFirst - 1, kVerdictColumn, "Situação", Style::bold);
  if (count > 0) {
    // The count ends where the description column ends.
    std::string where = std::to_string(count) + (count == 1 ? " linha" : " linhas");
    // With 40 lines, 15 rows and grid_top 15 this gives "16-30 de 40 linhas"; a list of 3 that
    // fits shows just "3 linhas".
    if (count > l.grid_rows)
      where = std::to_string(state.grid_top + 1) + "-" +
              std::to_string(std::min(count, state.grid_top + l.grid_rows)) + " de " + where;
    draw_label(kGridFirst - 1, kDescriptionColumn + kDescriptionWidth - label_width(where), where);
  }
  for (int r = 0; r < l.grid_rows; ++r) {
    const int i = state.grid_top + r;
    const int y = l.grid_first + r;
    if (i < count) {
      const bool lit = grid_focus && state.grid_cursor_shown && i == state.grid_cursor;
      const auto& line = state.grid[static_cast<std::size_t>(i)];
      draw_grid_row(y, row_of(state, static_cast<std::size_t>(i)), line, lit);
    } else {
      clear_row(y);
    }
  }
  if (count == 0 && !state.beneficiary_name.empty())
    draw_label(l.grid_first + 1, 2, "(nenhum procedimento na lista)");
}

}  // namespace

int keys_width(const std::vector<KeyHelp>& keys) {
  int width = 0;
  for (const auto& k : keys) width += label_width(k.keys) + label_width(k.label) + 3;
  return width;
}

void take_grid(ScreenState& state, const data_block& block) {
  // Lines, codes and verdicts are moved out for the call and moved back below, so the state must
  // not be read in between. Rows and summary start empty, so nothing old survives in them.
  desk::GridState grid{std::move(state.grid), std::move(state.grid_codes), {}, std::move(state.verdicts), {},
                       state.grid_cursor};
  // A true result scrolls back to the top; follow_cursor() may still scroll down again to reach
  // the cursor.
  if (desk::take_grid(grid, block)) state.grid_top = 0;
  state.grid = std::move(grid.lines);
  state.grid_codes = std::move(grid.codes);
  state.grid_rows = std::move(grid.rows);
  state.verdicts = std::move(grid.verdicts);
  state.summary = std::move(grid.summary);
  state.grid_cursor = grid.cursor;
  follow_cursor(state);
}

int row_below_grid(const ScreenState& state) {
  const Layout l = layout();
  const int count = static_cast<int>(state.grid.size());
  // One row of space between the last line and a box.
  if (count == 0) return state.beneficiary_name.empty() ? 0 : l.grid_first + 3;
  // With 3 lines from row 5, row 8 stays free and a box may start at row 9. A full grid gives a
  // row below the prompt line, which draw_dialog() passes over for its centred place.
  return l.grid_first + std::min(count - state.grid_top, l.grid_rows) + 1;
}

Layout layout() {
  // The floor of 12 keeps the rows in order in a tiny window (prompt row 8, 3 grid rows). A window
  // of 24 gives prompt row 20, status row 21, keys row 23 and 15 grid rows; row 22 is for the
  // rule.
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
  // The inner max is for an empty list: std::clamp needs an upper bound not below the lower one,
  // and the cursor rests at 0.
  state.grid_cursor = std::clamp(state.grid_cursor, 0, std::max(0, count - 1));
  if (state.grid_cursor < state.grid_top) state.grid_top = state.grid_cursor;
  if (state.grid_cursor >= state.grid_top + rows) state.grid_top = state.grid_cursor - rows + 1;
  // When the list has shrunk or the window has grown, this pulls the top back so that no row stays
  // empty while lines are hidden above.
  state.grid_top = std::clamp(state.grid_top, 0, std::max(0, count - rows));
}

void draw_screen(const ScreenState& state, bool grid_focus) {
  const Layout l = layout();
  clear_all();
  hide_cursor();
  draw_title(state);
  if (!state.installing) {
    if (!state.beneficiary_name.empty()) draw_label(1, 0, "Beneficiário: ", Style::bold);
    draw_text(1, 14, state.beneficiary_name);
    draw_text(2, 14, state.beneficiary_text);
    // Padded to the full width, so the summary has to be drawn after it or it would be wiped out.
    draw_text(3, 0, state.notice, screen_cols(), Style::notice);
    // How the answer came out, at the right of the notice: a refusal is
    // counted even when its line is out of sight.
    if (!state.summary.empty())
      draw_label(3, screen_cols() - label_width(state.summary) - 1, state.summary, Style::bold);
    draw_grid(state, grid_focus);
  }
  int x = 0;
  // One free column parts the label from the field. place_cursor() works out the same x and must
  // be kept in step.
  if (!state.prompt_label.empty()) x = draw_label(l.prompt_row, 0, state.prompt_label, Style::bold) + 1;
  if (state.editor)
    draw_text(l.prompt_row, x, state.editor->shown(), static_cast<int>(state.editor->shown_width()),
              Style::field);
  else
    draw_text(l.prompt_row, x, state.prompt_value);
  if (!state.wait_status.empty()) {
    draw_label(l.status_row, 0, state.wait_status, Style::notice);
    if (!state.status.empty()) draw_label(l.status_row, 40, state.status, Style::notice);
  } else if (!state.status.empty()) {
    draw_label(l.status_row, 0, state.status, Style::notice);
  }
  horizontal_line(l.keys_row - 1);
  if (!state.keys_cleared) draw_keys(l.keys_row, 0, state.keys);
  // Comes last because the notice clears the screen and takes the place of all that was drawn.
  if (window_too_small()) draw_too_small();
}

bool window_too_small() { return screen_rows() < kNeededRows || screen_cols() < kNeededCols; }

void draw_too_small() {
  clear_all();
  hide_cursor();
  const std::string size = std::to_string(screen_cols()) + "x" + std::to_string(screen_rows());
  const int y = std::max(0, screen_rows() / 2 - 1);
  draw_label(y, 0, "Janela pequena demais (" + size + ").", Style::bold);
  draw_label(y + 1, 0, "Aumente a janela para ao menos 80x24.");
}

void place_cursor(const ScreenState& state) {
  if (!state.editor) return;
  const int x = state.prompt_label.empty() ? 0 : label_width(state.prompt_label) + 1;
  cursor_at(layout().prompt_row, x + static_cast<int>(state.editor->shown_cursor()));
}

void draw_dialog(const std::string& title, const std::vector<std::string>& cp1252_lines,
                 const std::vector<KeyHelp>& keys, int min_top) {
  int width = std::max(label_width(title) + 6, keys_width(keys) + 4);
  for (const auto& line : cp1252_lines) width = std::max(width, static_cast<int>(line.size()) + 4);
  width = std::min(width, screen_cols());
  // Two rows are the edges; keys add an empty row and their own.
  const int height = static_cast<int>(cp1252_lines.size()) + (keys.empty() ? 2 : 4);
  int y = std::max(0, (screen_rows() - height) / 2 - 1);
  // min_top can only push the box down, and only while it ends above the prompt line: a height of
  // 7 at row 9 ends before row 16, well within 20.
  if (min_top > y && min_top + height <= layout().prompt_row) y = min_top;
  const int x = std::max(0, (screen_cols() - width) / 2);
  frame(y, x, height, width, title);
  for (std::size_t i = 0; i < cp1252_lines.size(); ++i)
    draw_text(y + 1 + static_cast<int>(i), x + 2, cp1252_lines[i], width - 4);
  if (!keys.empty()) draw_keys(y + height - 2, x + 2, keys);
}

// The box starts at row 3 and has two edges, which leaves 20 - 3 - 2 = 15 entries in a window of
// 24 rows.
int list_box_rows() { return std::max(1, layout().prompt_row - 3 - 2); }

void draw_list_box(const std::string& title, const std::vector<std::string>& lines, int cursor,
                   int& top) {
  const int count = static_cast<int>(lines.size());
  const int rows = std::clamp(count, 1, list_box_rows());
  // The caller keeps top between drawings; it is corrected here by the same steps as in
  // follow_cursor().
  if (cursor < top) top = cursor;
  if (cursor >= top + rows) top = cursor - rows + 1;
  top = std::clamp(top, 0, std::max(0, count - rows));
  const int width = std::min(screen_cols(), 64);
  const int x = std::max(0, (screen_cols() - width) / 2);
  const int y = 3;
  frame(y, x, rows + 2, width, title);
  for (int r = 0; r < rows && top + r < count; ++r) {
    const int i = top + r;
    // The highlighted entry is also marked, for a terminal without
    // reverse video.
    if (i == cursor) draw_label(y + 1 + r, x + 1, ">", Style::bold);
    draw_text(y + 1 + r, x + 2, lines[static_cast<std::size_t>(i)], width - 4,
              i == cursor ? Style::highlight : Style::normal);
  }
  if (count == 0) draw_label(y + 1, x + 2, "Nenhum procedimento encontrado");
  if (count > rows) {
    const std::string where = std::to_string(top + 1) + "-" + std::to_string(std::min(count, top + rows)) +
                              " de " + std::to_string(count);
    // Written over the bottom edge; with its two spaces it stops one column short of the corner.
    draw_label(y + rows + 1, x + width - label_width(where) - 3, " " + where + " ", Style::bold);
  }
}

}  // namespace zq::screen::tui
