// The text UI's desk behaviour, drawn into an 80x24 buffer and driven with
// keys, without a terminal: the answer's summary and the highlight on the
// first refusal, the marks kept after "N", the guarding questions, codes
// typed on the grid, single results, the installation form's refusals and
// the notice of a window too small.
#include <gtest/gtest.h>

#include <cstring>

#include "tui_buffer.h"
#include "tui_prompts.h"
#include "tui_view.h"
#include "zq/field.h"

namespace zq::screen::tui {
namespace {

Key key(KeyName name) { return {name}; }
Key ch(char c) { return {KeyName::character, c}; }

std::string code_of(int i) {
  char code[9];
  std::snprintf(code, sizeof code, "707000%02d", i);
  return code;
}

// A grid of `lines` procedures; with `answered`, in the answer's form, the
// last one refused.
void fill_grid(data_block& block, int lines, bool answered) {
  for (int i = 0; i < lines; ++i) {
    const std::string code = code_of(i + 1);
    const std::string description = "PROCEDIMENTO " + std::to_string(i + 1);
    std::string line = code + "  " + description;
    if (answered) line = (i == lines - 1 ? "CARENCIA " : "AUTORIZADO ") + code + " " + description;
    zq::put_text(zq::span(block.grid[i].grid_code), code);
    zq::put_text(zq::span(block.grid[i].grid_line), line);
  }
  zq::put_digits(zq::span(block.grid_count), static_cast<std::uint64_t>(lines));
}

struct Desk {
  ScreenBuffer screen{24, 80};
  ScreenState state;
  data_block block;
  Desk() {
    initialise(block);
    state.provider = "0012";
    state.beneficiary_name = "MARIA DA SILVA";
    state.cancel_shown = true;
  }
  // Runs `prompt` on the keys; the keys must all be taken.
  template <typename Prompt>
  char run(const std::vector<Key>& keys, Prompt prompt) {
    screen.type(keys);
    prompt(state, block);
    EXPECT_EQ(screen.keys_left(), 0u);
    return block.event_code[0];
  }
};

TEST(Desk, AnswerOpensOnItsFirstRefusalAndKeepsTheMarksAfterNo) {
  Desk d;
  fill_grid(d.block, 17, true);
  take_grid(d.state, d.block);
  draw_screen(d.state, true);
  EXPECT_NE(d.screen.row(3).find("16 autorizados, 1 recusado"), std::string::npos) << d.screen.text();
  const int y = d.screen.find_row("70700017");
  ASSERT_GE(y, 5) << d.screen.text();
  EXPECT_EQ(d.screen.style_at(y, 0), Style::highlight);
  EXPECT_NE(d.screen.row(4).find("3-17 de 17 linhas"), std::string::npos) << d.screen.text();

  // "N": the terminal refills the grid in the request's form.
  fill_grid(d.block, 17, false);
  take_grid(d.state, d.block);
  d.state.grid_cursor = 16;
  follow_cursor(d.state);
  draw_screen(d.state, false);
  const int again = d.screen.find_row("70700017");
  ASSERT_GE(again, 5) << d.screen.text();
  EXPECT_NE(d.screen.row(again).find("CARENCIA"), std::string::npos) << d.screen.text();
  EXPECT_EQ(d.screen.style_at(again, 60), Style::bad);
  EXPECT_NE(d.screen.row(4).find("Situação"), std::string::npos);
  EXPECT_NE(d.screen.row(3).find("16 autorizados, 1 recusado"), std::string::npos);
}

TEST(Desk, EscOnAListWithLinesAsksAndEnterKeepsIt) {
  Desk d;
  fill_grid(d.block, 2, false);
  take_grid(d.state, d.block);
  // Esc, Enter (no), Esc, S (close).
  EXPECT_EQ(d.run({key(KeyName::escape), key(KeyName::enter), key(KeyName::escape), ch('s')}, grid_prompt),
            'X');
  // An empty list closes at once.
  Desk empty;
  EXPECT_EQ(empty.run({key(KeyName::escape)}, grid_prompt), 'X');
}

TEST(Desk, LeavingAsksAndEnterStays) {
  Desk d;
  // F10, Enter (stay), F10, S.
  EXPECT_EQ(d.run({key(KeyName::f10), key(KeyName::enter), key(KeyName::f10), ch('s')}, provider_prompt), 'Z');
  // F12: the administrator's re-installation.
  Desk admin;
  EXPECT_EQ(admin.run({key(KeyName::f12)}, provider_prompt), 'I');
}

TEST(Desk, CodesTypedOnTheGrid) {
  struct Case {
    std::string typed;
    char type;
    std::string text;
  };
  const Case cases[] = {{"4.03.01", '1', "40301"}, {"1.01.01.01-2", '3', "10101012"}, {"70707278", '1', "70707278"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Desk d;
    std::vector<Key> keys;
    for (char k : c.typed) keys.push_back(ch(k));
    keys.push_back(key(KeyName::enter));
    EXPECT_EQ(d.run(keys, grid_prompt), '5');
    EXPECT_EQ(d.block.search_type[0], c.type);
    EXPECT_EQ(zq::trim_right(zq::view(d.block.search_text)), c.text);
  }
}

void one_result(data_block& block, const std::string& code) {
  zq::put_text(zq::span(block.result_list[0].result_code), code);
  zq::put_text(zq::span(block.result_list[0].result_line), code + " PROCEDIMENTO");
  zq::put_text(zq::span(block.result_count), "001");
}

TEST(Desk, OneResultGoesStraightOnUnlessListedAlready) {
  Desk d;
  one_result(d.block, "70700005");
  EXPECT_EQ(d.run({}, result_prompt), ' ');
  EXPECT_EQ(zq::view(d.block.selected_result_code), "70700005");

  Desk listed;
  fill_grid(listed.block, 6, false);
  take_grid(listed.state, listed.block);
  one_result(listed.block, "70700005");
  EXPECT_EQ(listed.run({key(KeyName::enter)}, result_prompt), 'X');  // Enter dismisses the box
  EXPECT_NE(listed.screen.text().find("Procedimento já lançado"), std::string::npos) << listed.screen.text();
}

TEST(Desk, AFullResultListSaysItShowsTheFirstHundred) {
  Desk d;
  for (int i = 0; i < 100; ++i) {
    // Named, not a temporary: -O2's bounds check misreads a short string
    // made in the call.
    const std::string code = code_of(i), line = code + " PROC";
    zq::put_text(zq::span(d.block.result_list[i].result_code), code);
    zq::put_text(zq::span(d.block.result_list[i].result_line), line);
  }
  zq::put_text(zq::span(d.block.result_count), "100");
  EXPECT_EQ(d.run({key(KeyName::escape)}, result_prompt), 'X');
  EXPECT_NE(d.screen.text().find("Resultado da pesquisa: 100 primeiros"), std::string::npos) << d.screen.text();
}

TEST(Desk, InstallationFormRefusesNoProviderAndRepeatedCodes) {
  Desk d;
  d.state.provider.clear();
  d.state.beneficiary_name.clear();
  zq::fill(zq::span(d.block.install_provider_codes), '0');
  d.screen.type({key(KeyName::f10)});
  EXPECT_THROW(install_form(d.state, d.block), NoMoreKeys);
  EXPECT_NE(d.screen.row(21).find("Digite ao menos um prestador"), std::string::npos) << d.screen.text();
  // 12, then 12 again: refused; the second becomes 34.
  d.screen.type({ch('1'), ch('2'), key(KeyName::down), ch('1'), ch('2'), key(KeyName::f10)});
  EXPECT_THROW(install_form(d.state, d.block), NoMoreKeys);
  EXPECT_NE(d.screen.row(21).find("Prestador 2: o código 0012 já foi digitado (prestador 1)"), std::string::npos)
      << d.screen.text();
  Desk ok;
  zq::fill(zq::span(ok.block.install_provider_codes), '0');
  ok.run({ch('1'), ch('2'), key(KeyName::down), ch('3'), ch('4'), key(KeyName::f10)}, install_form);
  EXPECT_EQ(zq::view(ok.block.install_provider_codes), "00120034" + std::string(28, '0'));
}

TEST(Desk, ASmallWindowShowsANotice) {
  ScreenBuffer screen(15, 60);
  ScreenState state;
  state.installing = true;
  draw_screen(state);
  EXPECT_NE(screen.text().find("Janela pequena demais (60x15)."), std::string::npos) << screen.text();
  EXPECT_NE(screen.text().find("Aumente a janela para ao menos 80x24."), std::string::npos);
  EXPECT_EQ(screen.text().find("Prestador"), std::string::npos);
}

}  // namespace
}  // namespace zq::screen::tui
