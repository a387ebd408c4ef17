#include "tui_prompts.h"

#include <algorithm>
#include <array>

#include "tui_terminal.h"
#include "zq/field.h"
#include "zq/text_code.h"

namespace zq::screen::tui {
namespace {

std::string cp(std::string_view utf8) { return zq::to_cp1252(utf8); }

void redraw(const ScreenState& state, bool grid_focus = false) {
  draw_screen(state, grid_focus);
  place_cursor(state);
}

// Starts a prompt: its keys are on screen again (after LIMPA2/LIMPA3).
void begin(ScreenState& state, std::string label, const LineEditor* editor,
           std::vector<KeyHelp> keys) {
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

// A question in a box, answered yes (S, Enter) or no (N, Esc).
bool ask(ScreenState& state, const std::string& title, const std::vector<std::string>& lines,
         const std::string& yes_label, const std::string& no_label) {
  begin(state, "", nullptr, {{"S/Enter", yes_label}, {"N/Esc", no_label}});
  for (;;) {
    redraw(state);
    draw_dialog(title, lines, state.keys);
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
  begin(state, "", nullptr, {{"1 2 3", "Escolher"}, {"Esc", "Voltar"}});
  int type = 0;
  while (type == 0) {
    redraw(state, true);
    draw_dialog("Pesquisar procedimento por", lines, state.keys);
    const Key key = next_key();
    if (is_escape(key)) return false;
    if (key.is_char() && key.ch >= '1' && key.ch <= '3') type = key.ch - '0';
  }
  LineEditor editor(InputKind::kText, sizeof block.search_text);
  const std::vector<KeyHelp> text_keys = {{"Enter", "Pesquisar"}, {"Esc", "Voltar"}};
  begin(state, kPrompts[static_cast<std::size_t>(type - 1)], &editor, text_keys);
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
  begin(state, "", nullptr,
        {{"Enter/↓", "Próximo campo"}, {"↑", "Campo anterior"}, {"F10", "Concluir"}});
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

void provider_prompt(ScreenState& state, data_block& block) {
  // A new provider: nothing of the one before stays on screen.
  state.provider.clear();
  state.beneficiary_name.clear();
  state.beneficiary_text.clear();
  state.grid.clear();
  state.grid_codes.clear();
  state.notice.clear();
  LineEditor editor(InputKind::kDigits, sizeof block.provider_code);
  begin(state, "Código do prestador:", &editor,
        {{"Enter", "Confirmar"}, {"Esc/F10", "Sair do programa"}});
  for (;;) {
    redraw(state);
    const Key key = next_key();
    if (key.name == KeyName::kEnter) {
      zq::put_text(zq::span(block.provider_code), zero_filled(editor.text(), 4));
      return end(state, ' ', block);
    }
    if (key.name == KeyName::kEscape || key.name == KeyName::kF10) return end(state, 'Z', block);
    editor.handle(key);
  }
}

void beneficiary_prompt(ScreenState& state, data_block& block) {
  state.provider = std::string(zq::view(block.provider_code));
  LineEditor editor(InputKind::kCpf, sizeof block.entered_cpf);
  std::vector<KeyHelp> keys = {{"Enter", "Consultar"}, {"F7/G", "Módulo adicional"}};
  if (state.cancel_shown) keys.push_back({"Esc/F3", "Voltar ao prestador"});
  begin(state, "CPF do beneficiário:", &editor, keys);
  for (;;) {
    redraw(state);
    const Key key = next_key();
    if (key.name == KeyName::kEnter) {
      zq::put_text(zq::span(block.entered_cpf), zero_filled(editor.text(), 11));
      // A new look-up: the beneficiary before it goes off the screen.
      state.beneficiary_name.clear();
      state.beneficiary_text.clear();
      state.grid.clear();
      state.grid_codes.clear();
      return end(state, ' ', block);
    }
    if (key.name == KeyName::kF7 || key.letter() == 'G') return end(state, 'G', block);
    if (state.cancel_shown && is_escape(key)) return end(state, 'X', block);
    editor.handle(key);
  }
}

void grid_prompt(ScreenState& state, data_block& block) {
  for (;;) {
    const bool lines = !state.grid.empty();
    std::vector<KeyHelp> keys = {{"↑↓", "Mover"}, {"F5/P", "Pesquisar"}};
    if (lines) keys.push_back({"Del/R", "Remover"});
    if (state.authorize_enabled) keys.push_back({"F9/A", "Autorizar"});
    if (state.cancel_shown) keys.push_back({"Esc/F3", "Fechar lista"});
    begin(state, "", nullptr, keys);
    follow_cursor(state);
    redraw(state, true);
    const Key key = next_key();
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
  begin(state, "", nullptr, {{"↑↓ PgUp PgDn", "Mover"}, {"Enter", "Escolher"}, {"Esc", "Voltar"}});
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
                       adding ? "Incluir" : "Remover", "Não");
  end(state, yes ? ' ' : 'X', block);
}

void message_prompt(ScreenState& state, data_block& block) {
  drop_typed_ahead();  // a key pressed before the message must not dismiss it
  begin(state, "", nullptr, {{"Enter", "Continuar"}});
  std::vector<std::string> lines;
  std::string_view text = zq::trim_right(zq::view(block.message_text));
  while (!text.empty()) {
    std::size_t taken = 0;
    lines.push_back(wrap_line(text, 60, taken));
    text = text.substr(taken);
  }
  for (;;) {
    redraw(state);
    draw_dialog("Mensagem", lines, state.keys);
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
                         "Tentar de novo", "Não");
  end(state, again ? 'Y' : 'N', block);
}

void confirm_prompt(ScreenState& state, data_block& block) {
  drop_typed_ahead();
  state.confirm_enabled = true;
  begin(state, "Confirmar os procedimentos autorizados?", nullptr,
        {{"F8/C", "Confirmar"}, {"Esc/N", "Não confirmar"}, {"↑↓", "Ver a lista"}});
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

}  // namespace zq::screen::tui
