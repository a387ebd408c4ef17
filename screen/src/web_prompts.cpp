/*
 * Builds, for each prompt procedure, a JSON description for the page and a check that later turns
 * the page's answer into fields of the data block. make_prompt() picks the builder; the server
 * runs the check while the program waits. A check returns an empty string when it takes the answer
 * and a text for the operator when it does not. The checks hold references to the block, and some
 * to the state, so both must still exist when the answer comes. Some builders also change the
 * state at once, before any answer.
 */
#include "web_prompts.h"

#include <algorithm>
#include <array>
#include <optional>

#include "desk_install.h"
#include "desk_search.h"
#include "tui_input.h"
#include "tui_prompts.h"
#include "zq/field.h"
#include "zq/text_code.h"

namespace zq::screen::web {
namespace {

using nlohmann::json;

// Keeps the order of `keys`; text_view() counts on it when it inserts a key by position.
json keys_json(const std::vector<tui::KeyHelp>& keys) {
  json out = json::array();
  for (const auto& k : keys) out.push_back({{"keys", k.keys}, {"label", k.label}});
  return out;
}

// The text UI's key line of `screen` (its name in key_lines()).
json key_line(std::string_view screen) {
  // The name must match exactly, accents and case included.
  for (const auto& line : tui::key_lines())
    if (line.screen == screen) return keys_json(line.keys);
  // An unknown name gives an empty list, so the prompt still appears, only without its keys.
  return json::array();
}

// Trims first, so that the padding of a fixed-width field does not reach the page.
std::string utf8(std::string_view cp1252) { return zq::to_utf8(zq::trim_right(cp1252)); }

// The event the page chose, when it is one of `allowed`; 0 otherwise.
char event_of(const json& a, std::string_view allowed) {
  // A missing event, one that is not a string and one of another length than one byte all give 0,
  // just like a letter outside `allowed`. The callers therefore need a single test, `!e`.
  const auto it = a.find("event");
  if (it == a.end() || !it->is_string()) return 0;
  const std::string e = it->get<std::string>();
  if (e.size() != 1 || allowed.find(e[0]) == std::string_view::npos) return 0;
  return e[0];
}

// At most `max` decimal digits, or nullopt.
std::optional<std::string> digits(const json& value, std::size_t max) {
  if (!value.is_string()) return std::nullopt;
  std::string d = value.get<std::string>();
  // An empty string passes, since all_of holds when there are no characters. A caller that needs
  // at least one digit must test for it.
  if (d.size() > max || !std::all_of(d.begin(), d.end(), [](char c) { return zq::is_digit(c); }))
    return std::nullopt;
  return d;
}
std::optional<std::string> digits(const json& a, const char* key, std::size_t max) {
  // A missing key is refused in the same way as a value with a wrong form.
  const auto it = a.find(key);
  if (it == a.end()) return std::nullopt;
  return digits(*it, max);
}

// The page's UTF-8 text in Windows-1252; nullopt when a character has no
// Windows-1252 form, is a control character, or the text is too long.
std::optional<std::string> cp1252_text(const json& a, const char* key, std::size_t max) {
  const auto it = a.find(key);
  if (it == a.end() || !it->is_string()) return std::nullopt;
  const std::string u = it->get<std::string>();
  std::string c = zq::to_cp1252(u);
  // A character without a Windows-1252 form does not survive the way there and back, so comparing
  // with the original finds it. The limit counts converted bytes: "ção" is 5 bytes in UTF-8 but 3
  // here.
  if (zq::to_utf8(c) != u || c.size() > max) return std::nullopt;
  // The cast matters where char is signed: "ç" (0xE7) would be negative there and would pass for a
  // control character.
  if (std::any_of(c.begin(), c.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
    return std::nullopt;
  return c;
}

// The general reason for an answer that does not fit the prompt. Like any text a check returns, it
// leaves the prompt open for another answer.
constexpr const char* kRefused = "Resposta não aceita nesta tela.";

// A question in a box: `enter_yes` says whether Enter answers yes (the
// questions that lose work have "Não" as their default).
json question(const std::string& title, const std::vector<std::string>& lines, std::string_view keys,
              bool enter_yes) {
  // `keys` is the name of a key line to look up, not the keys themselves.
  return {{"title", title}, {"lines", lines}, {"keys", key_line(keys)}, {"enter_yes", enter_yes}};
}
json question(const desk::Question& q, std::string_view keys) { return question(q.title, q.lines, keys, q.default_yes); }

// The installation form: all the provider slots are shown and answered together.
Prompt install(WebState& st, data_block& b) {
  json codes = json::array();
  for (std::size_t i = 0; i < desk::kProviderSlots; ++i) {
    // Slot i takes four characters from i * 4, so slot 2 is characters 8 to 11. A slot holding
    // "0000" is shown as an empty box.
    const auto code = zq::view(b.install_provider_codes).substr(i * 4, 4);
    codes.push_back(code == "0000" ? "" : std::string(code));
  }
  st.installing = true;
  json shown = {{"lines",
                 {"Digite os códigos (4 dígitos) dos prestadores que usarão este terminal.",
                  "Deixe em branco as posições que não forem usadas."}},
                {"label", "Prestador"},
                {"codes", codes},
                {"keys", key_line("INI-TELA")}};
  return {shown, [&b](const json& a) -> std::string {
            const auto it = a.find("codes");
            // The size must be exact, because the loop below reads one element for each slot.
            if (it == a.end() || !it->is_array() || it->size() != desk::kProviderSlots) return kRefused;
            std::array<std::string, desk::kProviderSlots> typed;
            // The answer is gathered here first; the block is written only after the whole form
            // has passed, so a refused form leaves the old codes in place.
            for (std::size_t i = 0; i < typed.size(); ++i) {
              if (!(*it)[i].is_string()) return kRefused;
              typed[i] = (*it)[i].get<std::string>();
            }
            // Only the JSON types were tested so far. What the codes themselves may be is decided
            // here, and the message goes to the operator as it is.
            const desk::InstallCheck check = desk::check_provider_codes(typed);
            if (!check.ok) return check.message;
            zq::put_text(zq::span(b.install_provider_codes), desk::provider_codes_field(typed));
            b.event_code[0] = ' ';
            return "";
          }};
}

Prompt provider(WebState& st, data_block& b) {
  // A new provider: nothing of the one before stays on screen.
  st.provider.clear();
  forget_beneficiary(st);
  st.notice.clear();
  json shown = {{"label", "Código do prestador:"},
                {"kind", "digits"},
                {"width", sizeof b.provider_code},
                {"keys", key_line("GET-MEDICO")},
                {"exit", question(desk::leave_question(0), "GET-MEDICO, sair")}};
  return {shown, [&b](const json& a) -> std::string {
            // "I": the administrator's F12, the installation form again.
            const char e = event_of(a, " ZI");
            // These two events need no code, so whatever else the answer holds is not read and
            // provider_code stays as it was.
            if (e == 'Z' || e == 'I') {
              b.event_code[0] = e;
              return "";
            }
            const auto code = digits(a, "provider", sizeof b.provider_code);
            if (!e || !code) return kRefused;
            // Fewer than four digits are accepted and filled up with zeros to the full width.
            zq::put_text(zq::span(b.provider_code), tui::zero_filled(*code, 4));
            b.event_code[0] = ' ';
            return "";
          }};
}

Prompt beneficiary(WebState& st, data_block& b) {
  // provider() cleared this when it asked; the accepted code is read back from the block, so the
  // screen shows what the program is using.
  st.provider = std::string(zq::view(b.provider_code));
  // A new beneficiary: the one before goes off the screen.
  forget_beneficiary(st);
  st.notice.clear();
  // Copied, so that the keys offered and the events accepted agree even if the state changes
  // during the wait.
  const bool cancel = st.cancel_shown;
  Prompt p;
  p.shown = {{"label", "CPF do beneficiário:"},
             {"kind", "cpf"},
             {"width", sizeof b.entered_cpf},
             {"keys", keys_json(tui::beneficiary_keys(cancel))}};
  // The lambda takes a copy of the shared pointer. It writes to the same string that the returned
  // Prompt holds, even after `p` has been moved.
  p.check = [&b, cancel, aside = p.aside](const json& a) -> std::string {
    const char e = event_of(a, cancel ? " GXD" : " GD");
    if (!e) return kRefused;
    if (e == 'D') {  // the day's view, then the prompt again
      *aside = "day";
      // Accepted, yet the block is untouched and event_code still has its earlier value. The
      // caller must look at `aside` before it uses the block.
      return "";
    }
    // Any event but the space goes without a CPF, and entered_cpf is left alone.
    if (e != ' ') {
      b.event_code[0] = e;
      return "";
    }
    const auto cpf = digits(a, "cpf", sizeof b.entered_cpf);
    if (!cpf) return kRefused;
    zq::put_text(zq::span(b.entered_cpf), tui::zero_filled(*cpf, 11));
    b.event_code[0] = ' ';
    return "";
  };
  return p;
}

// The texts of the search form. `choices` and `labels` run in the order of the search types 1 to 3
// that the check in grid() accepts. `text_width` is the limit for a description; the code searches
// stop at 8 digits there.
json search_texts(const data_block& b) {
  return {{"title", "Pesquisar procedimento por"},
          {"choices", {"1  Código AMB", "2  Início da descrição", "3  Código TUSS"}},
          {"labels", {"Código AMB:", "Início da descrição:", "Código TUSS:"}},
          {"typed_label", "Código AMB ou TUSS:"},
          {"type_keys", key_line("GET-TIPO, tipo de pesquisa")},
          {"text_keys", key_line("GET-TIPO, texto da pesquisa")},
          {"text_width", sizeof b.search_text}};
}

// The list of procedures. Its check takes a search ('5'), the choice of a line ('R') and the
// events 'A' and 'X', each of these two only while the state allowed it when the prompt was built.
Prompt grid(WebState& st, data_block& b) {
  const bool authorize = st.authorize_enabled;
  const bool cancel = st.cancel_shown;
  const int lines = static_cast<int>(st.grid.lines.size());
  json shown = {{"keys", keys_json(tui::grid_keys(lines, authorize, cancel))}, {"search", search_texts(b)}};
  if (desk::closing_list_asks(lines))
    shown["close"] = question(desk::close_list_question(lines), "GET-TIPO, fechar lista");
  return {shown, [&st, &b, authorize, cancel](const json& a) -> std::string {
            const char e = event_of(a, "5RAX");
            if (e == '5' && a.contains("typed")) {
              // A code typed straight on the grid: AMB or TUSS by its form.
              const auto it = a.find("typed");
              // The limit is in bytes and is tested before the text is looked at any further.
              if (!it->is_string() || it->get<std::string>().size() > 12) return kRefused;
              const std::string typed = it->get<std::string>();
              // The empty text has its own test, because all_of alone would let it through.
              if (typed.empty() || !std::all_of(typed.begin(), typed.end(), desk::is_code_character)) return kRefused;
              const desk::TypedCode code = desk::classify_typed_code(typed);
              // From here on a typed code is an ordinary search: the same block fields and the
              // same remembered values as the search form sets below.
              b.search_type[0] = code.search_type;
              zq::put_text(zq::span(b.search_text), code.digits);
              st.last_search_type = code.search_type;
              st.last_search_text = code.digits;
            } else if (e == '5') {
              const auto type = a.find("search_type");
              if (type == a.end() || !type->is_number_integer()) return kRefused;
              const int t = type->get<int>();
              // The type becomes a single digit character in the block, so nothing outside 1 to 3
              // may pass.
              if (t < 1 || t > 3) return kRefused;
              // Type 2 searches by description and takes free text up to the field's width; types
              // 1 and 3 take digits only. An empty text passes both.
              const auto text = t == 2 ? cp1252_text(a, "search_text", sizeof b.search_text)
                                       : digits(a, "search_text", 8);
              if (!text) return "Texto de pesquisa não aceito.";
              b.search_type[0] = static_cast<char>('0' + t);
              zq::put_text(zq::span(b.search_text), *text);
              // Kept in the state because result_list() later compares the results with what was
              // searched for.
              st.last_search_type = b.search_type[0];
              st.last_search_text = *text;
            } else if (e == 'R') {
              // A code that is no digit string and a code that is not on the grid end in the same
              // refusal, so only a code now on the grid can be selected.
              const auto code = digits(a, "code", 8);
              const auto& codes = st.grid.codes;
              const auto at = code ? std::find(codes.begin(), codes.end(), *code) : codes.end();
              if (at == codes.end()) return kRefused;
              zq::put_text(zq::span(b.selected_grid_code), *code);
              // The cursor is the position in `codes`, counted from 0: the third line gives 2.
              st.grid.cursor = static_cast<int>(at - codes.begin());
            } else if ((e == 'A' && !authorize) || (e == 'X' && !cancel) || !e) {
              // The page's key line leaves out what is not available, but the answer is tested
              // again here. An event of 0 is refused here too.
              return kRefused;
            }
            // Set for a search and cleared for every other accepted event; message() clears it
            // when the program answers with a message instead of a list.
            st.search_pending = e == '5';
            b.event_code[0] = e;
            return "";
          }};
}

// Shows the first `count` entries of the block's result list. make_prompt() has limited `count` to
// the size of that list, so the indexes here need no further test.
Prompt result_list(WebState& st, data_block& b, int count) {
  json lines = json::array();
  json listed = json::array();
  for (int i = 0; i < count; ++i) {
    // `lines` and `listed` are filled in step: element i of both describes result i.
    lines.push_back(utf8(zq::view(b.result_list[i].result_line)));
    const std::string code(zq::view(b.result_list[i].result_code));
    listed.push_back(std::find(st.grid.codes.begin(), st.grid.codes.end(), code) != st.grid.codes.end());
  }
  // A description search whose results do not start with the text typed
  // came from the second search, which ignores accents and case.
  const bool loose = st.last_search_type == '2' && count > 0 &&
                     desk::found_ignoring_accents(st.last_search_text,
                                                  zq::view(b.result_list[0].result_line).substr(9));
  // `loose` needs at least one result, so an empty list gets the plain title even after a
  // description search.
  json shown = {{"title", std::string(loose ? "Sem acentos/maiúsculas: " : "Resultado da pesquisa: ") +
                              desk::result_count_text(count)},
                {"lines", lines},
                {"listed", listed},
                {"listed_text", "Procedimento já lançado"},
                {"empty", "Nenhum procedimento encontrado"},
                {"keys", key_line("GET-VETOR")}};
  return {shown, [&st, &b, count](const json& a) -> std::string {
            const char e = event_of(a, " X");
            if (e == ' ') {
              const auto index = a.find("index");
              if (count == 0) {
                // With no results there is nothing to choose: the answer is accepted whatever its
                // index, and the selected code becomes all zeros.
                zq::fill(zq::span(b.selected_result_code), '0');
              } else {
                if (index == a.end() || !index->is_number_integer()) return kRefused;
                const int i = index->get<int>();
                // With 3 results, 0 to 2 are accepted.
                if (i < 0 || i >= count) return kRefused;
                const std::string code(zq::view(b.result_list[i].result_code));
                // Looked up again in the grid rather than trusting that the page respected
                // `listed`. The text is returned as a refusal, so the list stays open for another
                // choice.
                if (std::find(st.grid.codes.begin(), st.grid.codes.end(), code) != st.grid.codes.end())
                  return "Procedimento já lançado";
                zq::copy(b.selected_result_code, b.result_list[i].result_code);
              }
            } else if (!e) {
              return kRefused;
            }
            // On 'X' only the event is written; selected_result_code keeps its earlier value.
            b.event_code[0] = e;
            return "";
          }};
}

// A yes/no answer: yes is `yes`, no is `no`.
Server::Check yes_no(data_block& b, char yes, char no) {
  // The two letters are captured by value because the check runs after this function has returned.
  return [&b, yes, no](const json& a) -> std::string {
    // The braces make a string of exactly these two characters; parentheses would read the first
    // as a repeat count.
    const char e = event_of(a, std::string{yes, no});
    if (!e) return kRefused;
    b.event_code[0] = e;
    return "";
  };
}

// The same box for adding and removing. Both answer with a space for yes and 'X' for no; the
// program knows which of the two it asked.
Prompt focus(data_block& b, bool adding) {
  const std::vector<std::string> lines = {
      "Código:    " + std::string(zq::view(b.focus_code)), "Descrição: " + utf8(zq::view(b.focus_description)), "",
      adding ? "Incluir este procedimento na lista?" : "Remover este procedimento da lista?"};
  // Adding loses nothing (Enter adds); removing does (Enter keeps the line).
  return {question(adding ? "Incluir procedimento" : "Remover procedimento", lines, adding ? "ROT-INC" : "ROT-EXC",
                   adding),
          yes_no(b, ' ', 'X')};
}

Prompt message(WebState& st, data_block& b) {
  st.search_pending = false;  // the program has said why
  // The check below does not read the answer's contents: any answer to this prompt closes the box.
  json shown = {{"title", "Mensagem"}, {"text", utf8(zq::view(b.message_text))}, {"keys", key_line("MENSAGEM")}};
  // Always a space: an "X" here would take the person back to lines that
  // were already confirmed.
  return {shown, [&b](const json&) -> std::string {
            b.event_code[0] = ' ';
            return "";
          }};
}

}  // namespace

// Call this once for each time a prompt is shown: building it can clear the notice, the provider
// or the pending search, and enable the confirmation.
Prompt make_prompt(Procedure procedure, WebState& st, data_block& b) {
  switch (procedure) {
    case Procedure::ini_tela: return install(st, b);
    case Procedure::get_medico: return provider(st, b);
    case Procedure::get_cpf: return beneficiary(st, b);
    case Procedure::get_tipo: return grid(st, b);
    case Procedure::get_vetor:
      // The count comes from a text field of the block and is cut to kListEntries, so that a
      // larger number cannot lead past the end of the array.
      return result_list(st, b,
                         std::min<int>(static_cast<int>(zq::digits_value(zq::view(b.result_count))), kListEntries));
    case Procedure::rot_inc: return focus(b, true);
    case Procedure::rot_exc: return focus(b, false);
    case Procedure::mensagem: return message(st, b);
    // The letters differ from the other yes/no prompts: 'Y' and 'N' here, not a space and 'X'.
    case Procedure::erro_conexao:
      return {question("Falha de comunicação",
                       {"Não foi possível comunicar com a central.", "Deseja tentar novamente?"}, "ERROCONEXAO",
                       true),
              yes_no(b, 'Y', 'N')};
    case Procedure::rot_confirma:
      // Enabled as soon as the question is built, whatever the answer will be.
      st.confirm_enabled = true;
      return {{{"label", "Confirmar os procedimentos autorizados?"}, {"keys", key_line("ROT-CONFIRMA")}},
              yes_no(b, ' ', 'X')};
    // Not a prompt: `shown` is null and there is no check to run, so the result must not be waited
    // on.
    default: return {};
  }
}

// Carries its own "procedure" name, which the prompts of make_prompt() do not set. Its check never
// touches the data block.
Prompt message_box(const std::string& title, const std::string& text) {
  return {{{"procedure", "AVISO"}, {"title", title}, {"text", text}, {"keys", key_line("MENSAGEM")}},
          [](const json&) -> std::string { return ""; }};
}

// `receipt` may be null: then the text can only be closed. With a receipt the view also offers
// printing and accepts 'S' to save.
Prompt text_view(const std::string& title, const std::vector<std::string>& lines, const desk::Receipt* receipt,
                 const std::string& said) {
  Prompt p;
  json keys = key_line(receipt ? "Recibo" : "Registrados hoje");
  // The new key becomes the third one, so the "Recibo" key line must have at least two entries.
  if (receipt) keys.insert(keys.begin() + 2, json::object({{"keys", "F4/I"}, {"label", "Imprimir"}}));
  p.shown = {{"procedure", "VIEW"}, {"title", title}, {"lines", lines}, {"keys", keys}, {"said", said}};
  // The receipt is turned into JSON now and the check keeps only a flag, so the pointer need not
  // stay valid after this call.
  if (receipt) p.shown["receipt"] = receipt_json(*receipt);
  p.check = [aside = p.aside, saves = receipt != nullptr](const json& a) -> std::string {
    const char e = event_of(a, saves ? "XS" : "X");
    if (!e) return kRefused;
    // 'S' ends the wait like 'X' does; only `aside` tells the caller which it was.
    if (e == 'S') *aside = "save";
    return "";
  };
  return p;
}

// These literals are UTF-8 already and must not go through utf8(), which expects Windows-1252
// text.
nlohmann::json page_texts() {
  return {{"title", "ZQ  Autorização de procedimentos"},
          {"install_title", "ZQ  Instalação do terminal"},
          {"provider", "Prestador "},
          {"beneficiary", "Beneficiário: "},
          {"columns", {"Código", "Descrição", "Situação"}},
          {"empty_grid", "(nenhum procedimento na lista)"},
          {"line", "linha"},
          {"lines", "linhas"},
          {"wait", "Aguarde"},
          {"library", "Comunicando com a central..."},
          {"update_title", "Atualização das tabelas"},
          {"update_line", "Atualizando tabelas de referência..."},
          {"message", "Mensagem"},
          {"ended", "O programa de autorização foi encerrado. Esta janela pode ser fechada."},
          {"lost", "A ligação com o programa de autorização foi perdida."}};
}

}  // namespace zq::screen::web
