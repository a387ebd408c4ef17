// The text UI's layout rules that need no terminal: every key line fits an
// 80-column window, and grid lines are split into their columns.
#include <gtest/gtest.h>

#include "tui_buffer.h"
#include "tui_prompts.h"
#include "tui_view.h"

namespace zq::screen::tui {
namespace {

constexpr int kColumns = 80;

TEST(KeyLines, EveryScreenFitsEightyColumns) {
  for (const auto& line : key_lines()) {
    SCOPED_TRACE(line.screen);
    // A box adds its frame and a margin on each side.
    EXPECT_LE(keys_width(line.keys), line.in_box ? kColumns - 4 : kColumns);
  }
  // These key lines are built from the state and are not in key_lines(), so they are measured
  // apart, with each setting of their flags.
  for (bool cancel : {false, true}) EXPECT_LE(keys_width(beneficiary_keys(cancel)), kColumns);
  // The counts cover the steps in grid_keys(): Del/R comes with the first line and the arrows with
  // the second, while 100 stands for a long list. With both flags this makes 16 cases.
  for (int lines : {0, 1, 2, 100})
    for (bool authorize : {false, true})
      for (bool cancel : {false, true}) {
        SCOPED_TRACE(std::to_string(lines) + (authorize ? " A" : "") + (cancel ? " X" : ""));
        EXPECT_LE(keys_width(grid_keys(lines, authorize, cancel)), kColumns);
      }
}

TEST(KeyLines, GridKeysFollowTheState) {
  // Joins the key names with a space after each, so the comparison covers their order as well as
  // their presence.
  auto names = [](const std::vector<KeyHelp>& keys) {
    std::string out;
    for (const auto& k : keys) out += k.keys + " ";
    return out;
  };
  EXPECT_EQ(names(grid_keys(0, false, true)), "F5/P Esc/F3 ");
  EXPECT_EQ(names(grid_keys(1, true, true)), "F5/P Del/R F9/A Esc/F3 ");
  EXPECT_EQ(names(grid_keys(3, true, false)), "↑↓ F5/P Del/R F9/A ");
}

// The code's place decides the form: at the start with two spaces after it, or behind a verdict,
// here of up to 20 characters. The last three cases fit neither and must stay unsplit.
TEST(GridRow, SplitsTheTerminalsTwoForms) {
  const std::string desc = "CONSULTA EM DOMIC\xCDLIO";  // Windows-1252
  // The padding counts bytes: 21 for the description in Windows-1252 plus 29 spaces make 50. In
  // UTF-8 the accented letter would take two bytes and leave the column one short.
  const std::string pad50 = desc + std::string(50 - desc.size(), ' ');
  struct Case {
    const char* what;
    std::string line;
    bool split;
    std::string description;
    std::string verdict;
  };
  const Case cases[] = {
      {"request line", "70707278  " + pad50 + std::string(20, ' '), true, desc, ""},
      {"authorized", "AUTORIZADO 70707278 " + pad50, true, desc, "AUTORIZADO"},
      {"refused", "CARENCIA 70707278 " + pad50, true, desc, "CARENCIA"},
      {"reason of 20", "SEM COBERTURA NO PLA 70707278 " + pad50, true, desc, "SEM COBERTURA NO PLA"},
      {"code nowhere", "ALGO DIFERENTE " + pad50, false, "", ""},
      {"code past the verdict", "UMA RAZAO MUITO LONGA DEMAIS 70707278 X", false, "", ""},
      {"code at the start without two spaces", "70707278 " + pad50, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GridRow row = split_grid_line(c.line, "70707278");
    EXPECT_EQ(row.split, c.split);
    if (!c.split) continue;
    EXPECT_EQ(row.code, "70707278");
    EXPECT_EQ(row.description, c.description);
    EXPECT_EQ(row.verdict, c.verdict);
  }
}

// The grid screen drawn into an 80x24 buffer: title, beneficiary, the
// column heads, the lines and the key line in their rows.
TEST(Buffer, GridScreenRows) {
  // draw_screen() is not handed the buffer, so the buffer has to exist before the drawing starts.
  ScreenBuffer screen(24, 80);
  ScreenState state;
  state.provider = "0012";
  state.beneficiary_name = "MARIA DA SILVA";
  // The grid lines and their codes run in parallel: grid_prompt() finds the code to remove by the
  // line's index.
  state.grid = {"00040301  HEMOGRAMA COMPLETO"};
  state.grid_codes = {"00040301"};
  state.cancel_shown = true;
  state.keys = grid_keys(1, true, true);
  draw_screen(state, true);
  // 33 columns of title, 32 spaces and 14 for the provider make 79, one short of the right edge.
  EXPECT_EQ(screen.row(0), " ZQ  Autorização de procedimentos" + std::string(32, ' ') + "Prestador 0012");
  EXPECT_EQ(screen.row(1), "Beneficiário: MARIA DA SILVA");
  EXPECT_EQ(screen.row(4), "Código   Descrição                                  1 linha");
  // The two spaces after the code in the grid line become one here, which puts the description
  // under its head at column 9.
  EXPECT_EQ(screen.row(5), "00040301 HEMOGRAMA COMPLETO");
  EXPECT_EQ(screen.style_at(5, 0), Style::highlight);
  std::string rule;
  // The rule's character takes several bytes in UTF-8, so it is appended 80 times; the string
  // constructor that repeats a single char could not build it.
  for (int i = 0; i < 80; ++i) rule += "─";
  EXPECT_EQ(screen.row(22), rule);
  EXPECT_EQ(screen.row(23), " F5/P Pesquisar  Del/R Remover  F9/A Autorizar  Esc/F3 Fechar lista");
}

}  // namespace
}  // namespace zq::screen::tui
