// The text UI's layout rules that need no terminal: every key line fits an
// 80-column window, and grid lines are split into their columns.
#include <gtest/gtest.h>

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
  for (bool cancel : {false, true}) EXPECT_LE(keys_width(beneficiary_keys(cancel)), kColumns);
  for (int lines : {0, 1, 2, 100})
    for (bool authorize : {false, true})
      for (bool cancel : {false, true}) {
        SCOPED_TRACE(std::to_string(lines) + (authorize ? " A" : "") + (cancel ? " X" : ""));
        EXPECT_LE(keys_width(grid_keys(lines, authorize, cancel)), kColumns);
      }
}

TEST(KeyLines, GridKeysFollowTheState) {
  auto names = [](const std::vector<KeyHelp>& keys) {
    std::string out;
    for (const auto& k : keys) out += k.keys + " ";
    return out;
  };
  EXPECT_EQ(names(grid_keys(0, false, true)), "F5/P Esc/F3 ");
  EXPECT_EQ(names(grid_keys(1, true, true)), "F5/P Del/R F9/A Esc/F3 ");
  EXPECT_EQ(names(grid_keys(3, true, false)), "↑↓ F5/P Del/R F9/A ");
}

TEST(GridRow, SplitsTheTerminalsTwoForms) {
  const std::string desc = "CONSULTA EM DOMIC\xCDLIO";  // Windows-1252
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

}  // namespace
}  // namespace zq::screen::tui
