// The web front-end (ZQ_SCREEN=web): the terminal's set as one page in a
// browser window, served on 127.0.0.1 for as long as the program runs, so
// that the transfer library's set, started and ended inside each of its
// calls, shows in the same window (its status and the table update's
// progress) without the page going away.
#include <cstdlib>
#include <iostream>
#include <memory>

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

namespace zq::screen {
namespace {

using namespace web;

// "YYYY-MM-DD HH:MM:SS" as "DD/MM/YYYY HH:MM".
std::string receipt_time() {
  const std::string t = zq::platform::local_timestamp();
  if (t.size() < 16) return t;
  return t.substr(8, 2) + "/" + t.substr(5, 2) + "/" + t.substr(0, 4) + " " + t.substr(11, 5);
}

int port_setting() {
  const char* env = std::getenv("ZQ_WEB_PORT");
  if (!env || !*env) return 0;
  const int port = std::atoi(env);
  return port > 0 && port < 65536 ? port : 0;
}

class WebFrontEnd final : public FrontEnd {
 public:
  WebFrontEnd() : transcript_(std::getenv("ZQ_SCREEN_LOG") ? std::getenv("ZQ_SCREEN_LOG") : "") {}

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
      if (procedure == Procedure::conta_tempo) library_wait(set.pause_ms);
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
    // The address is for the operator (to open it by hand) and for the
    // browser only; it is never logged.
    std::cout << "Terminal no navegador: " << server_->address() << std::endl;
    open_browser(server_->address());
    return true;
  }

  void show() { server_->publish(view_of(state_)); }

  // No person can answer any prompt again: the program ends as it does
  // when its terminal is gone.
  [[noreturn]] void window_gone() {
    zq::log_line("screen", "the browser window was closed; the program ends");
    std::cout.flush();
    std::exit(1);
  }

  void ask(Procedure procedure, data_block& block) {
    Prompt prompt = make_prompt(procedure, state_, block);
    const long id = ++prompt_id_;
    // A new prompt: its keys are on screen again, the wait is over.
    state_.wait_since.reset();
    state_.keys_cleared = false;
    state_.grid_cursor_shown = true;
    prompt.shown["id"] = id;
    prompt.shown["procedure"] = std::string(name_of(procedure));
    state_.prompt = prompt.shown;
    show();
    if (!server_->wait_answer(id, prompt.check)) window_gone();
    state_.prompt = nullptr;
    state_.hint.clear();
  }

  void run_terminal(const SetDefinition& set, Procedure procedure, data_block& block) {
    switch (procedure) {
      case Procedure::fim_tela: state_.installing = false; break;
      case Procedure::put_cancela: state_.cancel_shown = true; break;
      case Procedure::ret_cancela: state_.cancel_shown = false; break;
      case Procedure::put_nomes:
        state_.beneficiary_name = std::string(zq::trim_right(zq::view(block.shown_beneficiary_name)));
        state_.beneficiary_text = std::string(zq::trim_right(zq::view(block.shown_beneficiary_text)));
        break;
      case Procedure::put_aviso: state_.notice = std::string(zq::trim_right(zq::view(block.notice_text))); break;
      case Procedure::rot_autoriza: state_.authorize_enabled = true; break;
      case Procedure::rot_nao_auto: state_.authorize_enabled = false; break;
      case Procedure::rot_nao_conf: state_.confirm_enabled = false; break;
      case Procedure::put_matriz: take_grid(block); break;
      case Procedure::limpa1: state_.prompt_value.clear(); break;
      case Procedure::limpa2: state_.keys_cleared = true; break;
      case Procedure::limpa3: state_.grid_cursor_shown = false; break;
      case Procedure::conta_tempo: terminal_wait(set.pause_ms); break;
      case Procedure::termina: break;  // not in the terminal's table
      case Procedure::rot_confirma:
        ask(procedure, block);
        if (block.event_code[0] == ' ')
          state_.receipt.start(state_.provider, state_.beneficiary_name, state_.beneficiary_text,
                               state_.grid, state_.grid_codes);
        break;
      case Procedure::mensagem:
        // The closing message of a confirmation shows its receipt.
        state_.receipt.message(zq::view(block.message_text), receipt_time());
        ask(procedure, block);
        break;
      case Procedure::get_medico:
      case Procedure::get_cpf:
      case Procedure::ini_tela:
      case Procedure::get_tipo:
      case Procedure::get_vetor:
      case Procedure::rot_exc:
      case Procedure::rot_inc:
      case Procedure::erro_conexao: ask(procedure, block); break;
    }
    show();
  }

  void take_grid(const data_block& block) {
    const auto count = std::min<std::uint64_t>(zq::digits_value(zq::view(block.grid_count)),
                                               static_cast<std::uint64_t>(kListEntries));
    const std::vector<std::string> before = std::move(state_.grid_codes);
    state_.grid.clear();
    state_.grid_codes.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
      state_.grid.emplace_back(zq::view(block.grid[i].grid_line));
      state_.grid_codes.emplace_back(zq::view(block.grid[i].grid_code));
    }
    // A line just added: the highlight goes to it.
    if (state_.grid_codes.size() == before.size() + 1)
      for (std::size_t i = 0; i < state_.grid_codes.size(); ++i)
        if (std::find(before.begin(), before.end(), state_.grid_codes[i]) == before.end()) {
          state_.grid_cursor = static_cast<int>(i);
          break;
        }
    const int last = std::max(0, static_cast<int>(state_.grid.size()) - 1);
    state_.grid_cursor = std::clamp(state_.grid_cursor, 0, last);
  }

  // The wait for the central: the page counts the seconds since the first
  // pause after the last prompt; they stay until the next prompt.
  void terminal_wait(int ms) {
    if (!state_.wait_since) state_.wait_since = Clock::now();
    show();
    if (!server_->pause(std::chrono::milliseconds(ms))) window_gone();
  }

  // The library's waits (the table update): a box with the seconds since
  // the library's set came up, until that set ends.
  void library_wait(int ms) {
    state_.updating = true;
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
