// The web front-end (ZQ_SCREEN=web): the terminal's set as one page in a
// browser window, served on 127.0.0.1 for as long as the program runs, so
// that the transfer library's set, started and ended inside each of its
// calls, shows in the same window (its status and the table update's
// progress) without the page going away.
#include <cstdlib>
#include <iostream>
#include <memory>

#include "desk_day.h"
#include "desk_search.h"
#include "front_end.h"
#include "transcript.h"
#include "web_browser.h"
#include "web_page.h"
#include "web_prompts.h"
#include "web_server.h"
#include "web_state.h"
#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/platform.h"
#include "zq/screen/error_codes.h"
#include "zq/screen/library_block.h"
#include "zq/text_code.h"

namespace zq::screen {
namespace {

using namespace web;

int port_setting() {
  const char* env = std::getenv("ZQ_WEB_PORT");
  if (!env || !*env) return 0;
  const int port = std::atoi(env);
  return port > 0 && port < 65536 ? port : 0;
}

class WebFrontEnd;
WebFrontEnd* g_serving = nullptr;  // the front-end whose server runs, for the process's end

class WebFrontEnd final : public FrontEnd {
 public:
  WebFrontEnd() : transcript_(std::getenv("ZQ_SCREEN_LOG") ? std::getenv("ZQ_SCREEN_LOG") : "") {}
  ~WebFrontEnd() override {
    if (g_serving == this) g_serving = nullptr;
  }

  std::uint16_t set_started(const SetDefinition& set) override {
    if (!serving_ && !serve()) return kFrontEndFailure;
    if (set.table == ProcedureTable::transfer) {
      if (++state_.library_sets == 1) state_.library_since = Clock::now();
    } else {
      state_.library_sets = 0;  // the terminal's set starts afresh
    }
    show();
    return 0;
  }

  void set_ended(const SetDefinition& ended, const SetDefinition*) override {
    if (ended.table == ProcedureTable::transfer && state_.library_sets > 0 && --state_.library_sets == 0)
      state_.updating = false;
    show();
  }

  std::uint16_t run(const SetDefinition& set, Procedure procedure, char* data) override {
    if (set.table == ProcedureTable::transfer) {
      // "TERMINA" itself shows nothing: set_ended puts the screen back.
      if (procedure == Procedure::conta_tempo)
        library_wait(set.pause_ms, *reinterpret_cast<const library_block*>(data));
      if (transcript_.ok()) transcript_.write(transcript_entry(set, procedure, data));
      return 0;
    }
    auto& block = *reinterpret_cast<data_block*>(data);
    run_terminal(set, procedure, block);
    if (transcript_.ok()) transcript_.write(transcript_entry(set, procedure, data));
    return 0;
  }

 private:
  bool serve() {
    server_ = std::make_unique<Server>();
    server_->set_page(page_html(page_texts()), busy_html());
    if (!server_->start(port_setting())) return false;
    serving_ = true;
    g_serving = this;
    // The address is for the operator (to open it by hand) and for the
    // browser only; it is never logged.
    std::cout << "Terminal no navegador: " << server_->address() << std::endl;
    open_browser(server_->address());
    return true;
  }

  void show() { server_->publish(view_of(state_)); }

  static void at_process_end() {
    if (g_serving == nullptr) return;
    if (zq::platform::process_exit_underway()) {
      // Windows runs this library's exit handlers once it has stopped
      // every other thread: the server's are gone, perhaps inside a lock
      // or a wait of theirs; taking the server down would wait for them
      // for ever. The process is ending: it is left as it is.
      (void)g_serving->server_.release();
    } else {
      g_serving->server_.reset();
    }
    g_serving = nullptr;
  }

  // No person can answer any prompt again: the program ends as it does
  // when its terminal is gone.
  [[noreturn]] void window_gone() {
    zq::log_line("screen", "the browser window was closed; the program ends");
    std::cout.flush();
    std::exit(1);
  }

  // Puts `prompt` up and waits for its answer.
  void ask(Prompt& prompt, std::string_view procedure) {
    const long id = ++prompt_id_;
    // A new prompt: its keys are on screen again, the wait is over.
    state_.wait_since.reset();
    state_.keys_cleared = false;
    state_.grid_cursor_shown = true;
    prompt.shown["id"] = id;
    if (!prompt.shown.contains("procedure")) prompt.shown["procedure"] = std::string(procedure);
    state_.prompt = prompt.shown;
    show();
    if (!server_->wait_answer(id, prompt.check)) window_gone();
    state_.prompt = nullptr;
    // The program ends by exit() with this front-end alive: its server's
    // threads, still answering the page's polls, are stopped before the
    // HTTP library's own objects are destroyed under them. Registered once
    // the page's first answer came, after the library made the objects it
    // keeps for parsing requests, so that it runs before they go.
    static const bool registered = (std::atexit(&WebFrontEnd::at_process_end), true);
    (void)registered;
  }
  void ask(Procedure procedure, data_block& block) {
    Prompt prompt = make_prompt(procedure, state_, block);
    ask(prompt, name_of(procedure));
  }
  void tell(const std::string& text) {
    Prompt box = message_box("Mensagem", text);
    ask(box, "AVISO");
  }

  // Lines to read in a box; a receipt can be saved from it too.
  void view(const std::string& title, const std::vector<std::string>& lines, const desk::Receipt* receipt) {
    std::string said;
    for (;;) {
      Prompt box = text_view(title, lines, receipt, said);
      ask(box, "VIEW");
      if (*box.aside != "save" || !receipt) return;
      std::string why;
      const std::string path = desk::save_receipt(*receipt, desk::paths().receipts_folder, desk::now_stamp(), why);
      said = path.empty() ? "Recibo não salvo: " + why : "Recibo salvo em " + path;
    }
  }

  void show_day() {
    const std::string today = zq::platform::local_date();
    std::string problem;
    const auto records = desk::provider_records(desk::hon_path(), state_.provider, today, today, &problem);
    std::vector<std::string> lines = desk::day_text(records, state_.provider, today);
    if (!problem.empty()) lines.insert(lines.begin() + 1, problem);
    view("Registrados hoje", lines, nullptr);
  }

  void beneficiary(data_block& block) {
    for (;;) {
      Prompt prompt = make_prompt(Procedure::get_cpf, state_, block);
      ask(prompt, "GET-CPF");
      if (*prompt.aside != "day") return;
      show_day();
    }
  }

  void grid(data_block& block) {
    // A search that found nothing by AMB code or description came back
    // without a word from the program: the screen says so.
    if (state_.search_pending) {
      state_.search_pending = false;
      tell(desk::nothing_found_text(state_.last_search_type, state_.last_search_text));
    }
    ask(Procedure::get_tipo, block);
  }

  void result_list(data_block& block) {
    state_.search_pending = false;
    const int count = std::min<int>(static_cast<int>(zq::digits_value(zq::view(block.result_count))), kListEntries);
    // One result: straight to the inclusion question, unless it is in the
    // list already.
    if (count == 1) {
      const std::string code(zq::view(block.result_list[0].result_code));
      const auto& codes = state_.grid.codes;
      if (std::find(codes.begin(), codes.end(), code) != codes.end()) {
        tell("Procedimento já lançado");
        block.event_code[0] = 'X';
        return;
      }
      zq::copy(block.selected_result_code, block.result_list[0].result_code);
      block.event_code[0] = ' ';
      return;
    }
    ask(Procedure::get_vetor, block);
  }

  void message(data_block& block) {
    const std::string text(zq::trim_right(zq::view(block.message_text)));
    // A line the central could not record: its grid line says so while the
    // message is up (the answer said AUTORIZADO for it).
    const std::string central_error = zq::to_cp1252("Erro ao gravar procedimento: ");
    if (state_.confirmation.active() && text.starts_with(central_error)) {
      const std::string code(zq::trim_right(std::string_view(text).substr(central_error.size())));
      for (auto& row : state_.grid.rows)
        if (row.code == code) row.verdict = "ERRO SISTEMA CENTRAL";
    }
    ask(Procedure::mensagem, block);
    state_.confirmation.message(text);
    // The closing message of a confirmation: the receipt follows.
    if (state_.confirmation.active() && (text.starts_with(zq::to_cp1252("Procedimento(s) registrados")) ||
                                         text.starts_with(zq::to_cp1252("Solicite guia manual")))) {
      state_.receipt = state_.confirmation.finish(desk::recent_records(state_.provider),
                                                  desk::shown_date_time(desk::now_stamp()));
      view("Recibo", desk::receipt_text(*state_.receipt), &*state_.receipt);
    }
  }

  void confirm(data_block& block) {
    ask(Procedure::rot_confirma, block);
    // HON.DTA as it is before the confirmation, for the receipt.
    if (block.event_code[0] == ' ')
      state_.confirmation.start(state_.provider, state_.beneficiary_name, state_.grid.rows,
                                desk::recent_records(state_.provider));
  }

  void run_terminal(const SetDefinition& set, Procedure procedure, data_block& block) {
    switch (procedure) {
      case Procedure::ini_tela:
        forget_beneficiary(state_);
        state_.grid.verdicts.forget();
        ask(procedure, block);
        break;
      case Procedure::fim_tela: state_.installing = false; break;
      case Procedure::put_cancela: state_.cancel_shown = true; break;
      case Procedure::ret_cancela: state_.cancel_shown = false; break;
      case Procedure::put_nomes:
        state_.grid.verdicts.forget();
        state_.beneficiary_name = std::string(zq::trim_right(zq::view(block.shown_beneficiary_name)));
        state_.beneficiary_text = std::string(zq::trim_right(zq::view(block.shown_beneficiary_text)));
        break;
      case Procedure::put_aviso: state_.notice = std::string(zq::trim_right(zq::view(block.notice_text))); break;
      case Procedure::rot_autoriza: state_.authorize_enabled = true; break;
      case Procedure::rot_nao_auto: state_.authorize_enabled = false; break;
      case Procedure::rot_nao_conf: state_.confirm_enabled = false; break;
      case Procedure::put_matriz: desk::take_grid(state_.grid, block); break;
      case Procedure::limpa1: break;  // the page keeps no typed value after its prompt
      case Procedure::limpa2: state_.keys_cleared = true; break;
      case Procedure::limpa3: state_.grid_cursor_shown = false; break;
      case Procedure::conta_tempo: terminal_wait(set.pause_ms); break;
      case Procedure::termina: break;  // not in the terminal's table
      case Procedure::rot_confirma: confirm(block); break;
      case Procedure::mensagem: message(block); break;
      case Procedure::get_cpf: beneficiary(block); break;
      case Procedure::get_tipo: grid(block); break;
      case Procedure::get_vetor: result_list(block); break;
      case Procedure::get_medico:
      case Procedure::rot_exc:
      case Procedure::rot_inc:
      case Procedure::erro_conexao: ask(procedure, block); break;
    }
    show();
  }

  // The wait for the central: the page counts the seconds since the first
  // pause after the last prompt; they stay until the next prompt.
  void terminal_wait(int ms) {
    if (!state_.wait_since) state_.wait_since = Clock::now();
    show();
    if (!server_->pause(std::chrono::milliseconds(ms))) window_gone();
  }

  // The library's waits (the table update): a box with the seconds since
  // the library's set came up and the library's progress line when it
  // gives one, until that set ends.
  void library_wait(int ms, const library_block& library) {
    state_.updating = true;
    state_.progress = std::string(zq::trim_right(zq::view(library.progress_text)));
    show();
    if (!server_->pause(std::chrono::milliseconds(ms))) window_gone();
  }

  std::unique_ptr<Server> server_;
  bool serving_ = false;
  WebState state_;
  long prompt_id_ = 0;
  Transcript transcript_;
};

}  // namespace

std::unique_ptr<FrontEnd> make_web_front_end() { return std::make_unique<WebFrontEnd>(); }

}  // namespace zq::screen
