#include "tui_prompts.h"

#include <algorithm>
#include <array>

#include "tui_terminal.h"
#include "zq/field.h"
#include "zq/text_code.h"

namespace zq::screen::tui {
namespace {

std::string cp(std::string_view utf8) { return zq::to_cp1252(utf8); }

// The fixed key lines, in the order of key_lines().
enum Line : std::size_t {
  kInstallKeys, kProviderKeys, kExitKeys, kSearchTypeKeys, kSearchTextKeys, kResultKeys,
  kIncludeKeys, kRemoveKeys, kMessageKeys, kConnectionKeys, kConfirmKeys,
};
const std::vector<KeyHelp>& keys_of(Line line) { return key_lines()[line].keys; }

void redraw(const ScreenState& state, bool grid_focus = false) {
  draw_screen(state, grid_focus);
  place_cursor(state);
}

// Starts a prompt: its keys are on screen again (after LIMPA2/LIMPA3).
void begin(ScreenState& state, std::string label, const LineEditor* editor,
           std::vector<KeyHelp> keys) {
  state.wait_since.reset();  // the next pause starts a new wait
  state.wait_status.clear();
  state.keys_cleared = false;
  state.grid_cursor_shown = true;
  state.prompt_label = std::move(label);
  state.prompt_value.clear();
  state.editor = editor;
  state.keys = std::move(keys);
}

// Ends a prompt; the prompt line keeps what was typed until LIMPA1.
void end(ScreenState& state, char event, data_block& block) {
  if (state.editor) state.prompt_value = state.editor->shown();
  state.editor = nullptr;
  state.hint.clear();
  state.keys.clear();  // until the next prompt, no key does anything
  block.event_code[0] = event;
}

// Shows what was drawn and waits for a key. A change of window size comes
// back as kResize, which no prompt takes: its loop draws everything anew.
Key next_key() {
  present();
  return read_key();
}

// Grid and list movement keys; true when the key was one.
bool move_cursor(const Key& key, int& cursor, int count, int page) {
  switch (key.name) {
    case KeyName::kUp: --cursor; break;
    case KeyName::kDown: ++cursor; break;
    case KeyName::kPageUp: cursor -= page; break;
    case KeyName::kPageDown: cursor += page; break;
    case KeyName::kHome: cursor = 0; break;
    case KeyName::kEnd: cursor = count - 1; break;
    default: return false;
  }
  cursor = std::clamp(cursor, 0, std::max(0, count - 1));
  return true;
}

bool is_escape(const Key& key) { return key.name == KeyName::kEscape || key.name == KeyName::kF3; }

// A question in a box, answered yes (S, Enter) or no (N, Esc); the box
// stays under the grid lines when there is room.
bool ask(ScreenState& state, const std::string& title, const std::vector<std::string>& lines,
         Line keys) {
  begin(state, "", nullptr, keys_of(keys));
  for (;;) {
    redraw(state);
    draw_dialog(title, lines, state.keys, row_below_grid(state));
    const Key key = next_key();
    if (key.letter() == 'S' || key.name == KeyName::kEnter) return true;
    if (key.letter() == 'N' || key.name == KeyName::kEscape) return false;
  }
}

// The search type chooser and the text; false when the person gave up.
bool search(ScreenState& state, data_block& block) {
  static const std::array<const char*, 3> kPrompts = {"Código AMB:", "Início da descrição:",
                                                      "Código TUSS:"};
  const std::vector<std::string> lines = {cp("1  Código AMB"), cp("2  Início da descrição"),
                                          cp("3  Código TUSS")};
  begin(state, "", nullptr, keys_of(kSearchTypeKeys));
  int type = 0;
  while (type == 0) {
    redraw(state, true);
    draw_dialog("Pesquisar procedimento por", lines, state.keys, row_below_grid(state));
    const Key key = next_key();
    if (is_escape(key)) return false;
    if (key.is_char() && key.ch >= '1' && key.ch <= '3') type = key.ch - '0';
  }
  // A code is typed as digits; the dots and dashes of a printed code are
  // dropped as they are typed, so "4.03.01" is searched as 40301 and every
  // digit of "1.01.01.01-2" counts.
  const bool by_code = type != 2;
  LineEditor editor(by_code ? InputKind::kCode : InputKind::kText,
                    by_code ? std::size_t{8} : sizeof block.search_text);
  begin(state, kPrompts[static_cast<std::size_t>(type - 1)], &editor, keys_of(kSearchTextKeys));
  for (;;) {
    redraw(state, true);
    const Key key = next_key();
    if (key.name == KeyName::kEnter) break;
    if (is_escape(key)) {
      state.editor = nullptr;
      state.prompt_label.clear();
      return false;
    }
    editor.handle(key);
  }
  state.prompt_value = editor.shown();
  state.editor = nullptr;  // the editor ends here
  block.search_type[0] = static_cast<char>('0' + type);
  zq::put_text(zq::span(block.search_text), editor.text());
  // Until the result list comes: a search that finds nothing by AMB code
  // or description comes back to the grid without a word from the program.
  state.pending_search = std::string(kPrompts[static_cast<std::size_t>(type - 1)]) + " " +
                         zq::to_utf8(editor.text());
  return true;
}

}  // namespace

void install_form(ScreenState& state, data_block& block) {
  constexpr int kCodes = 9;
  std::vector<LineEditor> editors;
  for (int i = 0; i < kCodes; ++i) {
    const auto code = zq::view(block.install_provider_codes).substr(static_cast<std::size_t>(i) * 4, 4);
    editors.emplace_back(InputKind::kDigits, 4, code == "0000" ? std::string_view() : code);
  }
  state.installing = true;
  begin(state, "", nullptr, keys_of(kInstallKeys));
  int focus = 0;
  for (;;) {
    draw_screen(state);
    draw_label(2, 2, "Digite os códigos (4 dígitos) dos prestadores que usarão este terminal.");
    draw_label(3, 2, "Deixe em branco as posições que não forem usadas.");
    for (int i = 0; i < kCodes; ++i) {
      const int y = 5 + i;
      draw_label(y, 4, i == focus ? ">" : " ", Style::kBold);
      draw_label(y, 6, "Prestador " + std::to_string(i + 1) + ":");
      draw_text(y, 20, editors[static_cast<std::size_t>(i)].shown(), 4, Style::kField);
    }
    cursor_at(5 + focus, 20 + static_cast<int>(editors[static_cast<std::size_t>(focus)].shown_cursor()));
    const Key key = next_key();
    if (key.name == KeyName::kF10) break;
    if (key.name == KeyName::kEnter || key.name == KeyName::kDown || key.name == KeyName::kTab) {
      if (key.name == KeyName::kEnter && focus == kCodes - 1) break;
      focus = std::min(focus + 1, kCodes - 1);
    } else if (key.name == KeyName::kUp || key.name == KeyName::kBackTab) {
      focus = std::max(focus - 1, 0);
    } else {
      editors[static_cast<std::size_t>(focus)].handle(key);
    }
  }
  std::string codes;
  for (const auto& e : editors) codes += zero_filled(e.text(), 4);
  zq::put_text(zq::span(block.install_provider_codes), codes);
  end(state, ' ', block);
}

// Clears what the screen shows of a provider and a beneficiary.
void forget_beneficiary(ScreenState& state) {
  state.beneficiary_name.clear();
  state.beneficiary_text.clear();
  state.grid.clear();
  state.grid_codes.clear();
  state.grid_cursor = 0;
  state.grid_top = 0;
}

void provider_prompt(ScreenState& state, data_block& block) {
  // A new provider: nothing of the one before stays on screen.
  state.provider.clear();
  forget_beneficiary(state);
  state.notice.clear();
  LineEditor editor(InputKind::kDigits, sizeof block.provider_code);
  for (;;) {
    begin(state, "Código do prestador:", &editor, keys_of(kProviderKeys));
    redraw(state);
    const Key key = next_key();
    if (key.name == KeyName::kEnter) {
      zq::put_text(zq::span(block.provider_code), zero_filled(editor.text(), 4));
      return end(state, ' ', block);
    }
    if (key.name == KeyName::kEscape || key.name == KeyName::kF10) {
      // Esc also goes back one step at the other prompts: a second Esc
      // there must not end the program unasked.
      if (ask(state, "Sair do programa", {cp("Encerrar o programa de autorização?")}, kExitKeys))
        return end(state, 'Z', block);
      continue;
    }
    editor.handle(key);
  }
}

std::vector<KeyHelp> beneficiary_keys(bool cancel) {
  std::vector<KeyHelp> keys = {{"Enter", "Consultar"}, {"F7/G", "Módulo adicional"}};
  if (cancel) keys.push_back({"Esc/F3", "Voltar ao prestador"});
  return keys;
}

void beneficiary_prompt(ScreenState& state, data_block& block) {
  state.provider = std::string(zq::view(block.provider_code));
  // A new beneficiary is asked for: the one before (and the result of its
  // list) goes off the screen, so that no name stands over the new CPF.
  forget_beneficiary(state);
  state.notice.clear();
  LineEditor editor(InputKind::kCpf, sizeof block.entered_cpf);
  begin(state, "CPF do beneficiário:", &editor, beneficiary_keys(state.cancel_shown));
  for (;;) {
    redraw(state);
    const Key key = next_key();
    if (key.name == KeyName::kEnter) {
      zq::put_text(zq::span(block.entered_cpf), zero_filled(editor.text(), 11));
      return end(state, ' ', block);
    }
    if (key.name == KeyName::kF7 || key.letter() == 'G') return end(state, 'G', block);
    if (state.cancel_shown && is_escape(key)) return end(state, 'X', block);
    editor.handle(key);
  }
}

std::vector<KeyHelp> grid_keys(int lines, bool authorize, bool cancel) {
  std::vector<KeyHelp> keys;
  if (lines > 1) keys.push_back({"↑↓", "Mover"});
  keys.push_back({"F5/P", "Pesquisar"});
  if (lines > 0) keys.push_back({"Del/R", "Remover"});
  if (authorize) keys.push_back({"F9/A", "Autorizar"});
  if (cancel) keys.push_back({"Esc/F3", "Fechar lista"});
  return keys;
}

void grid_prompt(ScreenState& state, data_block& block) {
  if (!state.pending_search.empty()) {
    state.hint = "Nenhum procedimento encontrado (" + state.pending_search + ")";
    state.pending_search.clear();
  }
  for (;;) {
    const bool lines = !state.grid.empty();
    begin(state, "", nullptr,
          grid_keys(static_cast<int>(state.grid.size()), state.authorize_enabled, state.cancel_shown));
    follow_cursor(state);
    redraw(state, true);
    const Key key = next_key();
    if (key.name != KeyName::kResize) state.hint.clear();
    const char letter = key.letter();
    if (move_cursor(key, state.grid_cursor, static_cast<int>(state.grid.size()),
                    layout().grid_rows))
      continue;
    if (key.name == KeyName::kF5 || letter == 'P') {
      if (search(state, block)) return end(state, '5', block);
    } else if (lines && (key.name == KeyName::kDelete || letter == 'R')) {
      zq::put_text(zq::span(block.selected_grid_code),
                   state.grid_codes[static_cast<std::size_t>(state.grid_cursor)]);
      return end(state, 'R', block);
    } else if (state.authorize_enabled && (key.name == KeyName::kF9 || letter == 'A')) {
      return end(state, 'A', block);
    } else if (state.cancel_shown && is_escape(key)) {
      return end(state, 'X', block);
    }
  }
}

void result_prompt(ScreenState& state, data_block& block) {
  const int count = std::min<int>(static_cast<int>(zq::digits_value(zq::view(block.result_count))),
                                  kListEntries);
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.emplace_back(zq::view(block.result_list[i].result_line));
  const std::string title = "Resultado da pesquisa: " + std::to_string(count) +
                            (count == 1 ? " procedimento" : " procedimentos");
  state.pending_search.clear();
  begin(state, "", nullptr, keys_of(kResultKeys));
  int cursor = 0;
  int top = 0;
  for (;;) {
    redraw(state);
    draw_list_box(title, lines, cursor, top);
    const Key key = next_key();
    if (move_cursor(key, cursor, count, list_box_rows())) continue;
    if (key.name == KeyName::kEnter) {
      if (count == 0)
        zq::fill(zq::span(block.selected_result_code), '0');
      else
        zq::copy(block.selected_result_code, block.result_list[cursor].result_code);
      return end(state, ' ', block);
    }
    if (is_escape(key)) return end(state, 'X', block);
  }
}

void focus_prompt(ScreenState& state, data_block& block, bool adding) {
  const std::vector<std::string> lines = {
      cp("Código:    ") + std::string(zq::view(block.focus_code)),
      cp("Descrição: ") + std::string(zq::trim_right(zq::view(block.focus_description))), "",
      cp(adding ? "Incluir este procedimento na lista?" : "Remover este procedimento da lista?")};
  const bool yes = ask(state, adding ? "Incluir procedimento" : "Remover procedimento", lines,
                       adding ? kIncludeKeys : kRemoveKeys);
  end(state, yes ? ' ' : 'X', block);
}

void message_prompt(ScreenState& state, data_block& block) {
  drop_typed_ahead();  // a key pressed before the message must not dismiss it
  state.pending_search.clear();  // the program has said why (a TUSS code, a duplicate)
  begin(state, "", nullptr, keys_of(kMessageKeys));
  std::vector<std::string> lines;
  std::string_view text = zq::trim_right(zq::view(block.message_text));
  while (!text.empty()) {
    std::size_t taken = 0;
    lines.push_back(wrap_line(text, 60, taken));
    text = text.substr(taken);
  }
  for (;;) {
    redraw(state);
    draw_dialog("Mensagem", lines, state.keys, row_below_grid(state));
    const Key key = next_key();
    if (key.name != KeyName::kResize) break;
  }
  // Always a space: an "X" here would take the person back to lines that
  // were already confirmed.
  end(state, ' ', block);
}

void connection_prompt(ScreenState& state, data_block& block) {
  drop_typed_ahead();
  const bool again = ask(state, "Falha de comunicação",
                         {cp("Não foi possível comunicar com a central."),
                          cp("Deseja tentar novamente?")},
                         kConnectionKeys);
  end(state, again ? 'Y' : 'N', block);
}

void confirm_prompt(ScreenState& state, data_block& block) {
  drop_typed_ahead();
  state.confirm_enabled = true;
  begin(state, "Confirmar os procedimentos autorizados?", nullptr, keys_of(kConfirmKeys));
  for (;;) {
    follow_cursor(state);
    redraw(state, true);
    const Key key = next_key();
    if (move_cursor(key, state.grid_cursor, static_cast<int>(state.grid.size()), layout().grid_rows))
      continue;
    if (key.name == KeyName::kF8 || key.letter() == 'C') return end(state, ' ', block);
    if (key.name == KeyName::kEscape || key.letter() == 'N') return end(state, 'X', block);
  }
}

const std::vector<KeyLine>& key_lines() {
  static const std::vector<KeyLine> lines = {
      {"INI-TELA", {{"Enter/↓", "Próximo campo"}, {"↑", "Campo anterior"}, {"F10", "Concluir"}}, false},
      {"GET-MEDICO", {{"Enter", "Confirmar"}, {"Esc/F10", "Sair do programa"}}, false},
      {"GET-MEDICO, sair", {{"S/Enter", "Sair"}, {"N/Esc", "Não"}}, true},
      {"GET-TIPO, tipo de pesquisa", {{"1 2 3", "Escolher"}, {"Esc", "Voltar"}}, true},
      {"GET-TIPO, texto da pesquisa", {{"Enter", "Pesquisar"}, {"Esc", "Voltar"}}, false},
      {"GET-VETOR", {{"↑↓ PgUp PgDn", "Mover"}, {"Enter", "Escolher"}, {"Esc", "Voltar"}}, false},
      {"ROT-INC", {{"S/Enter", "Incluir"}, {"N/Esc", "Não"}}, true},
      {"ROT-EXC", {{"S/Enter", "Remover"}, {"N/Esc", "Não"}}, true},
      {"MENSAGEM", {{"Enter", "Continuar"}}, true},
      {"ERROCONEXAO", {{"S/Enter", "Tentar de novo"}, {"N/Esc", "Não"}}, true},
      {"ROT-CONFIRMA", {{"F8/C", "Confirmar"}, {"Esc/N", "Não confirmar"}, {"↑↓", "Ver a lista"}}, false},
  };
  return lines;
}

}  // namespace zq::screen::tui
