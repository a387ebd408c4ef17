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

}  // namespace zq::screen::tui
