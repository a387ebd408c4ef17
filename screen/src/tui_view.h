// What the text UI keeps on screen between procedure calls, and how it is
// drawn: the title, the beneficiary, the notice, the grid, the prompt line,
// the status line and the key bar. Texts from the data block stay in
// Windows-1252; the UI's own labels are UTF-8 source text.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk_grid.h"
#include "desk_receipt.h"
#include "tui_input.h"
#include "zq/screen/data_block.h"

namespace zq::screen::tui {

struct KeyHelp {
  std::string keys;   // "F5/P"
  std::string label;  // "Pesquisar"
};

struct ScreenState {
  bool installing = false;        // the installation form is up (INI-TELA..FIM-TELA)
  std::string provider;           // shown in the title once identified
  std::string beneficiary_name;   // PUT-NOMES
  std::string beneficiary_text;
  std::string notice;             // PUT-AVISO
  std::vector<std::string> grid;  // PUT-MATRIZ: the filled grid_lines
  std::vector<std::string> grid_codes;
  std::vector<desk::GridRow> grid_rows;  // the lines split, refused ones kept marked
  desk::VerdictMemory verdicts;   // of the last answer for this beneficiary
  std::string summary;            // UTF-8: "15 autorizados, 2 recusados"
  desk::ConfirmationWatch confirmation;  // from the person's "confirm" to the closing message
  char last_search_type = 0;      // the search just asked for, and its text (Windows-1252)
  std::string last_search_text;
  int grid_cursor = 0;
  int grid_top = 0;
  bool grid_cursor_shown = true;  // LIMPA3 takes the highlight off
  bool cancel_shown = false;      // PUT-CANCELA / RET-CANCELA
  bool authorize_enabled = false; // ROT-AUTORIZA / ROT-NAOAUTO
  bool confirm_enabled = false;   // ROT-CONFIRMA / ROT-NAOCONF
  bool keys_cleared = false;      // LIMPA2: no keys until the next prompt
  std::string status;             // UTF-8: the library at work
  std::string wait_status;        // UTF-8: the wait for the central, until the next prompt
  std::string pending_search;     // UTF-8: the search just asked for, until its list or a message comes
  std::optional<std::chrono::steady_clock::time_point> wait_since;  // first pause since a prompt
  std::string prompt_label;       // UTF-8, with the field after it
  const LineEditor* editor = nullptr;  // the field being typed, during a prompt
  std::string prompt_value;       // Windows-1252: what was typed, after the prompt
  std::vector<KeyHelp> keys;
};

struct Layout {
  int grid_first;
  int grid_rows;
  int prompt_row;
  int status_row;
  int keys_row;
};
Layout layout();

// PUT-MATRIZ: takes the grid of the block. A line just added gets the
// highlight; an answer's verdicts are kept for the lines shown again in the
// request's form, summed up, and a fresh answer opens with the highlight
// on its first refusal.
void take_grid(ScreenState& state, const zq::screen::data_block& block);

// Keeps the grid cursor in the list and in sight.
void follow_cursor(ScreenState& state);

// Columns that a key line takes: each key as " F5/P " in the key style,
// then its label and a space.
int keys_width(const std::vector<KeyHelp>& keys);

// A grid line split into its columns (shared with the other front-ends).
using desk::GridRow;
using desk::split_grid_line;

// The window is smaller than the screen needs (80x24): draw_screen then
// shows only a notice saying so.
inline constexpr int kNeededRows = 24;
inline constexpr int kNeededCols = 80;
bool window_too_small();
void draw_too_small();

// Draws everything of the state; the caller adds its box on top and then
// calls present().
void draw_screen(const ScreenState& state, bool grid_focus = false);
// Puts the terminal's cursor into the prompt line's field, if any.
void place_cursor(const ScreenState& state);

// A box with a title, lines of Windows-1252 text and a key line, in the
// middle of the screen, or lower down from row `min_top` when it fits there
// (so that the grid lines above stay in sight).
void draw_dialog(const std::string& title, const std::vector<std::string>& cp1252_lines,
                 const std::vector<KeyHelp>& keys, int min_top = 0);
// The row under the grid lines shown now, with one row of space (for
// draw_dialog).
int row_below_grid(const ScreenState& state);

// A centred list box of Windows-1252 lines with a highlighted entry, as
// tall as its lines need, up to list_box_rows().
void draw_list_box(const std::string& title, const std::vector<std::string>& lines, int cursor,
                   int& top);
int list_box_rows();

}  // namespace zq::screen::tui
