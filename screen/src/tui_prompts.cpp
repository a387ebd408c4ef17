#include "tui_prompts.h"

#include <algorithm>
#include <array>

#include <csignal>

#include "desk_day.h"
#include "desk_install.h"
#include "desk_questions.h"
#include "desk_search.h"
#include "tui_terminal.h"
#include "zq/field.h"
#include "zq/folder_join.h"
#include "zq/platform.h"
#include "zq/settings.h"
#include "zq/text_code.h"

namespace zq::screen::tui {
namespace {

std::string cp(std::string_view utf8) { return zq::to_cp1252(utf8); }

// The fixed key lines, in the order of key_lines().
enum Line : std::size_t {
  kInstallKeys, kProviderKeys, kExitKeys, kSearchTypeKeys, kSearchTextKeys, kResultKeys,
  kIncludeKeys, kRemoveKeys, kMessageKeys, kConnectionKeys, kConfirmKeys, kCloseListKeys,
  kReceiptKeys, kDayKeys,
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
  state.keys.clear();  // until the next prompt, no key does anything
  block.event_code[0] = event;
}

// Shows what was drawn and waits for a key. A change of window size comes
// back as resize, which no prompt takes: its loop draws everything anew.
// While the window is too small nothing is taken but a change of size;
// Ctrl-C asks whether to leave and then comes back as resize too.
Key next_key(ScreenState& state) {
  for (;;) {
    if (window_too_small()) draw_too_small();
    present();
    const Key key = read_key();
    if (key.name == KeyName::interrupt) {
      ask_to_leave(state);
      return {KeyName::resize};
    }
    if (window_too_small() && key.name != KeyName::resize) continue;
    return key;
  }
}

// Grid and list movement keys; true when the key was one.
bool move_cursor(const Key& key, int& cursor, int count, int page) {
  switch (key.name) {
    case KeyName::up: --cursor; break;
    case KeyName::down: ++cursor; break;
    case KeyName::page_up: cursor -= page; break;
    case KeyName::page_down: cursor += page; break;
    case KeyName::home: cursor = 0; break;
    case KeyName::end: cursor = count - 1; break;
    default: return false;
  }
  cursor = std::clamp(cursor, 0, std::max(0, count - 1));
  return true;
}

bool is_escape(const Key& key) { return key.name == KeyName::escape || key.name == KeyName::f3; }

// A question in a box, answered yes (S) or no (N, Esc); Enter gives
// `enter_yes`. The box stays under the grid lines when there is room.
bool ask(ScreenState& state, const std::string& title, const std::vector<std::string>& lines,
         const std::vector<KeyHelp>& keys, bool enter_yes = true) {
  const std::string label = state.prompt_label;
  const LineEditor* editor = state.editor;
  const std::vector<KeyHelp> before = state.keys;
  state.keys = keys;
  state.editor = nullptr;
  state.prompt_label.clear();
  bool yes = false;
  for (;;) {
    redraw(state);
    draw_dialog(title, lines, state.keys, row_below_grid(state));
    const Key key = next_key(state);
    if (key.letter() == 'S' || (key.name == KeyName::enter && enter_yes)) {
      yes = true;
      break;
    }
    if (key.letter() == 'N' || key.name == KeyName::escape || key.name == KeyName::enter) break;
  }
  // The prompt under the box goes on as it was.
  state.keys = before;
  state.editor = editor;
  state.prompt_label = label;
  return yes;
}

bool ask(ScreenState& state, const std::string& title, const std::vector<std::string>& lines, Line keys) {
  begin(state, "", nullptr, keys_of(keys));
  return ask(state, title, lines, keys_of(keys), keys != kExitKeys && keys != kRemoveKeys);
}

// A question that loses work when answered yes: Enter keeps the work.
bool ask(ScreenState& state, const desk::Question& q) {
  std::vector<std::string> lines;
  for (const auto& l : q.lines) lines.push_back(cp(l));
  return ask(state, q.title, lines, {{"S", q.yes}, {"N/Esc/Enter", "Não"}}, q.default_yes);
}

// A box of the UI's own with a text (UTF-8) and Enter to go on.
void tell(ScreenState& state, const std::string& title, const std::string& text) {
  const std::vector<KeyHelp> before = state.keys;
  state.keys = keys_of(kMessageKeys);
  for (;;) {
    redraw(state);
    draw_dialog(title, {cp(text)}, state.keys, row_below_grid(state));
    const Key key = next_key(state);
    if (key.name == KeyName::enter || key.name == KeyName::escape) break;
  }
  state.keys = before;
}

using desk::hon_path;
using desk::now_stamp;
using desk::paths;
using desk::recent_records;

// Lines of text (UTF-8) in a box over the screen, moved with the arrows;
// with a receipt, F2/S saves it in the receipts folder.
void text_view(ScreenState& state, const std::string& title, const std::vector<std::string>& lines,
               const desk::Receipt* receipt) {
  const std::vector<KeyHelp> before = state.keys;
  state.keys = keys_of(receipt ? kReceiptKeys : kDayKeys);
  std::string said;  // UTF-8: where the receipt went, or why it did not
  int top = 0;
  for (;;) {
    redraw(state);
    const Layout l = layout();
    const int height = l.prompt_row;  // rows 0 .. prompt_row-1
    const int rows = std::max(1, height - 3);
    top = std::clamp(top, 0, std::max(0, static_cast<int>(lines.size()) - rows));
    frame(0, 0, height, screen_cols(), title);
    for (int r = 0; r < rows && top + r < static_cast<int>(lines.size()); ++r)
      draw_text(1 + r, 1, cp(lines[static_cast<std::size_t>(top + r)]), screen_cols() - 2);
    if (static_cast<int>(lines.size()) > rows) {
      const std::string where = std::to_string(top + 1) + "-" +
                                std::to_string(std::min<int>(static_cast<int>(lines.size()), top + rows)) +
                                " de " + std::to_string(lines.size()) + " linhas";
      draw_label(height - 1, screen_cols() - label_width(where) - 3, " " + where + " ", Style::bold);
    }
    if (!said.empty()) draw_label(l.status_row, 0, said, Style::notice);
    const Key key = next_key(state);
    if (move_cursor(key, top, static_cast<int>(lines.size()), rows)) continue;
    if (receipt && (key.name == KeyName::f2 || key.letter() == 'S')) {
      std::string why;
      const std::string path = desk::save_receipt(*receipt, paths().receipts_folder, now_stamp(), why);
      said = path.empty() ? "Recibo não salvo: " + why : "Recibo salvo em " + path;
      continue;
    }
    if (key.name == KeyName::enter || is_escape(key)) break;
  }
  state.keys = before;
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
    const Key key = next_key(state);
    if (is_escape(key)) return false;
    if (key.is_char() && key.ch >= '1' && key.ch <= '3') type = key.ch - '0';
  }
  // A code is typed as digits; the dots and dashes of a printed code are
  // dropped as they are typed, so "4.03.01" is searched as 40301 and every
  // digit of "1.01.01.01-2" counts.
  const bool by_code = type != 2;
  LineEditor editor(by_code ? InputKind::code : InputKind::upper,
                    by_code ? std::size_t{8} : sizeof block.search_text);
  begin(state, kPrompts[static_cast<std::size_t>(type - 1)], &editor, keys_of(kSearchTextKeys));
  for (;;) {
    redraw(state, true);
    const Key key = next_key(state);
    if (key.name == KeyName::enter) break;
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
  state.last_search_type = block.search_type[0];
  state.last_search_text = editor.text();
  // Until the result list comes: a search that finds nothing by AMB code
  // or description comes back to the grid without a word from the program.
  state.pending_search = std::string(kPrompts[static_cast<std::size_t>(type - 1)]) + " " +
                         zq::to_utf8(editor.text());
  return true;
}

}  // namespace

void ask_to_leave(ScreenState& state) {
  const int lines = state.beneficiary_name.empty() ? 0 : static_cast<int>(state.grid.size());
  if (!ask(state, desk::leave_question(lines))) return;
  // Out as Ctrl-C always took the program out: the terminal given back,
  // then the signal's own end.
  stop_curses();
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);
}

void show_day(ScreenState& state) {
  const std::string today = zq::platform::local_date();
  std::string problem;
  const auto records = desk::provider_records(hon_path(), state.provider, today, today, &problem);
  std::vector<std::string> lines = desk::day_text(records, state.provider, today);
  if (!problem.empty()) lines.insert(lines.begin() + 1, problem);
  text_view(state, "Registrados hoje", lines, nullptr);
}

void install_form(ScreenState& state, data_block& block) {
  constexpr int kCodes = 9;
  std::vector<LineEditor> editors;
  for (int i = 0; i < kCodes; ++i) {
    const auto code = zq::view(block.install_provider_codes).substr(static_cast<std::size_t>(i) * 4, 4);
    editors.emplace_back(InputKind::digits, 4, code == "0000" ? std::string_view() : code);
  }
  state.installing = true;
  begin(state, "", nullptr, keys_of(kInstallKeys));
  int focus = 0;
  std::string refusal;  // UTF-8: why the codes were not taken
  auto typed = [&] {
    std::array<std::string, desk::kProviderSlots> t;
    for (int i = 0; i < kCodes; ++i) t[static_cast<std::size_t>(i)] = editors[static_cast<std::size_t>(i)].text();
    return t;
  };
  auto done = [&] {
    const desk::InstallCheck check = desk::check_provider_codes(typed());
    if (check.ok) return true;
    refusal = check.message;
    focus = check.field;
    return false;
  };
  for (;;) {
    draw_screen(state);
    draw_label(2, 2, "Digite os códigos (4 dígitos) dos prestadores que usarão este terminal.");
    draw_label(3, 2, "Deixe em branco as posições que não forem usadas.");
    for (int i = 0; i < kCodes; ++i) {
      const int y = 5 + i;
      draw_label(y, 4, i == focus ? ">" : " ", Style::bold);
      draw_label(y, 6, "Prestador " + std::to_string(i + 1) + ":");
      draw_text(y, 20, editors[static_cast<std::size_t>(i)].shown(), 4, Style::field);
    }
    if (!refusal.empty()) draw_label(layout().status_row, 0, refusal, Style::notice);
    cursor_at(5 + focus, 20 + static_cast<int>(editors[static_cast<std::size_t>(focus)].shown_cursor()));
    const Key key = next_key(state);
    if (key.name != KeyName::resize) refusal.clear();
    if (key.name == KeyName::f10) {
      if (done()) break;
      continue;
    }
    if (key.name == KeyName::enter || key.name == KeyName::down || key.name == KeyName::tab) {
      if (key.name == KeyName::enter && focus == kCodes - 1) {
        if (done()) break;
        continue;
      }
      focus = std::min(focus + 1, kCodes - 1);
    } else if (key.name == KeyName::up || key.name == KeyName::back_tab) {
      focus = std::max(focus - 1, 0);
    } else {
      editors[static_cast<std::size_t>(focus)].handle(key);
    }
  }
  zq::put_text(zq::span(block.install_provider_codes), desk::provider_codes_field(typed()));
  end(state, ' ', block);
}

namespace {

// Clears what the screen shows of a provider and a beneficiary.
void forget_beneficiary(ScreenState& state) {
  state.beneficiary_name.clear();
  state.beneficiary_text.clear();
  state.grid.clear();
  state.grid_codes.clear();
  state.grid_rows.clear();
  state.summary.clear();
  state.verdicts.forget();
  state.grid_cursor = 0;
  state.grid_top = 0;
}

}  // namespace

void provider_prompt(ScreenState& state, data_block& block) {
  // A new provider: nothing of the one before stays on screen.
  state.provider.clear();
  forget_beneficiary(state);
  state.notice.clear();
  LineEditor editor(InputKind::digits, sizeof block.provider_code);
  for (;;) {
    begin(state, "Código do prestador:", &editor, keys_of(kProviderKeys));
    redraw(state);
    const Key key = next_key(state);
    if (key.name == KeyName::enter) {
      zq::put_text(zq::span(block.provider_code), zero_filled(editor.text(), 4));
      return end(state, ' ', block);
    }
    if (key.name == KeyName::escape || key.name == KeyName::f10) {
      // Esc also goes back one step at the other prompts: a second Esc
      // there must not end the program unasked (Enter stays too).
      begin(state, "", nullptr, keys_of(kExitKeys));
      if (ask(state, desk::leave_question(0))) return end(state, 'Z', block);
      continue;
    }
    // The administrator's key: the installation form again, with the
    // providers in use (not on the key line: the desk has no use for it).
    if (key.name == KeyName::f12) return end(state, 'I', block);
    editor.handle(key);
  }
}

std::vector<KeyHelp> beneficiary_keys(bool cancel) {
  std::vector<KeyHelp> keys = {{"Enter", "Consultar"}, {"F6/D", "Hoje"}, {"F7/G", "Módulo adicional"}};
  if (cancel) keys.push_back({"Esc/F3", "Voltar ao prestador"});
  return keys;
}

void beneficiary_prompt(ScreenState& state, data_block& block) {
  state.provider = std::string(zq::view(block.provider_code));
  // A new beneficiary is asked for: the one before (and the result of its
  // list) goes off the screen, so that no name stands over the new CPF.
  forget_beneficiary(state);
  state.notice.clear();
  LineEditor editor(InputKind::cpf, sizeof block.entered_cpf);
  begin(state, "CPF do beneficiário:", &editor, beneficiary_keys(state.cancel_shown));
  for (;;) {
    redraw(state);
    const Key key = next_key(state);
    if (key.name == KeyName::enter) {
      zq::put_text(zq::span(block.entered_cpf), zero_filled(editor.text(), 11));
      return end(state, ' ', block);
    }
    if (key.name == KeyName::f7 || key.letter() == 'G') return end(state, 'G', block);
    if (key.name == KeyName::f6 || key.letter() == 'D') {
      show_day(state);
      continue;
    }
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

// A code typed straight on the grid, from its first digit: true with the
// search in the block, false when the person gave up.
bool typed_code(ScreenState& state, data_block& block, char first) {
  LineEditor editor(InputKind::typed_code, 12, std::string(1, first));
  begin(state, "Código AMB ou TUSS:", &editor, keys_of(kSearchTextKeys));
  for (;;) {
    redraw(state, true);
    const Key key = next_key(state);
    if (key.name == KeyName::enter) break;
    if (is_escape(key) || (key.name == KeyName::backspace && editor.text().size() <= 1)) {
      state.editor = nullptr;
      state.prompt_label.clear();
      return false;
    }
    editor.handle(key);
  }
  const desk::TypedCode code = desk::classify_typed_code(editor.text());
  state.prompt_value = editor.shown();
  state.editor = nullptr;
  block.search_type[0] = code.search_type;
  zq::put_text(zq::span(block.search_text), code.digits);
  state.last_search_type = code.search_type;
  state.last_search_text = code.digits;
  state.pending_search = std::string(code.search_type == '3' ? "Código TUSS: " : "Código AMB: ") +
                         zq::to_utf8(editor.text());
  return true;
}

void grid_prompt(ScreenState& state, data_block& block) {
  // A search that found nothing by AMB code or description came back
  // without a word from the program: the screen says so, as the program
  // does for a TUSS code.
  if (!state.pending_search.empty()) {
    state.pending_search.clear();
    begin(state, "", nullptr, {});
    tell(state, "Mensagem", desk::nothing_found_text(state.last_search_type, state.last_search_text));
  }
  for (;;) {
    const bool lines = !state.grid.empty();
    begin(state, "", nullptr,
          grid_keys(static_cast<int>(state.grid.size()), state.authorize_enabled, state.cancel_shown));
    follow_cursor(state);
    redraw(state, true);
    const Key key = next_key(state);
    const char letter = key.letter();
    if (move_cursor(key, state.grid_cursor, static_cast<int>(state.grid.size()),
                    layout().grid_rows))
      continue;
    if (key.name == KeyName::f5 || letter == 'P') {
      if (search(state, block)) return end(state, '5', block);
    } else if (key.is_char() && zq::is_digit(key.ch)) {
      if (typed_code(state, block, key.ch)) return end(state, '5', block);
    } else if (lines && (key.name == KeyName::delete_key || letter == 'R')) {
      zq::put_text(zq::span(block.selected_grid_code),
                   state.grid_codes[static_cast<std::size_t>(state.grid_cursor)]);
      return end(state, 'R', block);
    } else if (state.authorize_enabled && (key.name == KeyName::f9 || letter == 'A')) {
      return end(state, 'A', block);
    } else if (state.cancel_shown && is_escape(key)) {
      const int lines_now = static_cast<int>(state.grid.size());
      if (!desk::closing_list_asks(lines_now)) return end(state, 'X', block);
      begin(state, "", nullptr, keys_of(kCloseListKeys));
      if (ask(state, desk::close_list_question(lines_now))) return end(state, 'X', block);
    }
  }
}

void result_prompt(ScreenState& state, data_block& block) {
  const int count = std::min<int>(static_cast<int>(zq::digits_value(zq::view(block.result_count))),
                                  kListEntries);
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.emplace_back(zq::view(block.result_list[i].result_line));
  // A description search whose results do not start with the text typed
  // came from the second search, which ignores accents and case.
  const bool loose = state.last_search_type == '2' && count > 0 &&
                     desk::found_ignoring_accents(state.last_search_text,
                                                  zq::view(block.result_list[0].result_line).substr(9));
  const std::string title = std::string(loose ? "Sem acentos/maiúsculas: " : "Resultado da pesquisa: ") +
                            desk::result_count_text(count);
  state.pending_search.clear();
  begin(state, "", nullptr, keys_of(kResultKeys));
  auto listed = [&](int i) {
    const std::string code(zq::view(block.result_list[i].result_code));
    return std::find(state.grid_codes.begin(), state.grid_codes.end(), code) != state.grid_codes.end();
  };
  // One result: it goes straight to the inclusion question (one Enter adds
  // it), unless it is in the list already.
  if (count == 1) {
    if (listed(0)) {
      tell(state, "Mensagem", "Procedimento já lançado");
      return end(state, 'X', block);
    }
    zq::copy(block.selected_result_code, block.result_list[0].result_code);
    return end(state, ' ', block);
  }
  int cursor = 0;
  int top = 0;
  for (;;) {
    redraw(state);
    draw_list_box(title, lines, cursor, top);
    const Key key = next_key(state);
    if (move_cursor(key, cursor, count, list_box_rows())) continue;
    if (key.name == KeyName::enter) {
      if (count == 0) {
        zq::fill(zq::span(block.selected_result_code), '0');
      } else if (listed(cursor)) {
        tell(state, "Mensagem", "Procedimento já lançado");
        continue;
      } else {
        zq::copy(block.selected_result_code, block.result_list[cursor].result_code);
      }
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
  const std::string text_all(text);
  // A line the central could not record: its grid line says so while the
  // message is up (the answer said AUTORIZADO for it).
  const std::string central_error = cp("Erro ao gravar procedimento: ");
  if (state.confirmation.active() && text_all.rfind(central_error, 0) == 0) {
    const std::string code(zq::trim_right(std::string_view(text_all).substr(central_error.size())));
    for (auto& row : state.grid_rows)
      if (row.code == code) row.verdict = "ERRO SISTEMA CENTRAL";
  }
  while (!text.empty()) {
    std::size_t taken = 0;
    lines.push_back(wrap_line(text, 60, taken));
    text = text.substr(taken);
  }
  for (;;) {
    redraw(state);
    draw_dialog("Mensagem", lines, state.keys, row_below_grid(state));
    const Key key = next_key(state);
    if (key.name != KeyName::resize) break;
  }
  state.confirmation.message(text_all);
  // The closing message of a confirmation: the receipt follows.
  if (state.confirmation.active() && (text_all.rfind(cp("Procedimento(s) registrados"), 0) == 0 ||
                                      text_all.rfind(cp("Solicite guia manual"), 0) == 0)) {
    std::string problem;
    const std::string today = zq::platform::local_date();
    const desk::Receipt receipt = state.confirmation.finish(
        desk::provider_records(hon_path(), state.provider, desk::day_before(today), today, &problem),
        desk::shown_date_time(now_stamp()));
    std::vector<std::string> lines = desk::receipt_text(receipt);
    if (!problem.empty()) lines.push_back("Atenção: " + problem + "; o recibo não mostra o que foi gravado.");
    text_view(state, "Recibo", lines, &receipt);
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
    const Key key = next_key(state);
    if (move_cursor(key, state.grid_cursor, static_cast<int>(state.grid.size()), layout().grid_rows))
      continue;
    if (key.name == KeyName::f8 || key.letter() == 'C') {
      // HON.DTA as it is before the confirmation, for the receipt.
      state.confirmation.start(state.provider, state.beneficiary_name, state.grid_rows,
                               recent_records(state.provider));
      return end(state, ' ', block);
    }
    if (key.name == KeyName::escape || key.letter() == 'N') return end(state, 'X', block);
  }
}

const std::vector<KeyLine>& key_lines() {
  static const std::vector<KeyLine> lines = {
      {"INI-TELA", {{"Enter/↓", "Próximo campo"}, {"↑", "Campo anterior"}, {"F10", "Concluir"}}, false},
      {"GET-MEDICO", {{"Enter", "Confirmar"}, {"Esc/F10", "Sair do programa"}}, false},
      {"GET-MEDICO, sair", {{"S", "Sair"}, {"N/Esc/Enter", "Não"}}, true},
      {"GET-TIPO, tipo de pesquisa", {{"1 2 3", "Escolher"}, {"Esc", "Voltar"}}, true},
      {"GET-TIPO, texto da pesquisa", {{"Enter", "Pesquisar"}, {"Esc", "Voltar"}}, false},
      {"GET-VETOR", {{"↑↓ PgUp PgDn", "Mover"}, {"Enter", "Escolher"}, {"Esc", "Voltar"}}, false},
      {"ROT-INC", {{"S/Enter", "Incluir"}, {"N/Esc", "Não"}}, true},
      {"ROT-EXC", {{"S", "Remover"}, {"N/Esc/Enter", "Não"}}, true},
      {"MENSAGEM", {{"Enter", "Continuar"}}, true},
      {"ERROCONEXAO", {{"S/Enter", "Tentar de novo"}, {"N/Esc", "Não"}}, true},
      {"ROT-CONFIRMA", {{"F8/C", "Confirmar"}, {"Esc/N", "Não confirmar"}, {"↑↓", "Ver a lista"}}, false},
      {"GET-TIPO, fechar lista", {{"S", "Fechar"}, {"N/Esc/Enter", "Não"}}, true},
      {"Recibo", {{"↑↓ PgUp PgDn", "Mover"}, {"F2/S", "Salvar em arquivo"}, {"Enter/Esc", "Fechar"}}, false},
      {"Registrados hoje", {{"↑↓ PgUp PgDn", "Mover"}, {"Enter/Esc", "Fechar"}}, false},
  };
  return lines;
}

}  // namespace zq::screen::tui
