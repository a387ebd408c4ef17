// The text UI's prompts: each shows its screen, lets the person act, and
// puts what the person chose into the data block (first character of
// event_code and the prompt's fields, in the contract's forms).
#pragma once

#include "tui_view.h"
#include "zq/screen/data_block.h"

namespace zq::screen::tui {

void install_form(ScreenState& state, data_block& block);        // INI-TELA
void provider_prompt(ScreenState& state, data_block& block);     // GET-MEDICO
void beneficiary_prompt(ScreenState& state, data_block& block);  // GET-CPF
void grid_prompt(ScreenState& state, data_block& block);         // GET-TIPO
void result_prompt(ScreenState& state, data_block& block);       // GET-VETOR
void focus_prompt(ScreenState& state, data_block& block, bool adding);  // ROT-INC, ROT-EXC
void message_prompt(ScreenState& state, data_block& block);      // MENSAGEM
void connection_prompt(ScreenState& state, data_block& block);   // ERROCONEXAO
void confirm_prompt(ScreenState& state, data_block& block);      // ROT-CONFIRMA

// The UI's own screens. Ctrl-C: asks whether to leave (the list on screen
// is lost), and ends the program on yes. The day's view: this provider's
// procedures recorded today in HON.DTA.
void ask_to_leave(ScreenState& state);
void show_day(ScreenState& state);

// The keys the screens show on their key line. They depend on the state
// only at the beneficiary and grid prompts; the other screens' lines are
// listed by key_lines(), each with the screen's name, so that a test can
// hold every line to the width of an 80-column terminal.
std::vector<KeyHelp> beneficiary_keys(bool cancel);
std::vector<KeyHelp> grid_keys(int lines, bool authorize, bool cancel);
struct KeyLine {
  const char* screen;
  std::vector<KeyHelp> keys;
  bool in_box;  // also drawn inside a box (4 columns narrower)
};
const std::vector<KeyLine>& key_lines();

}  // namespace zq::screen::tui
