// The text UI (ncursesw): the terminal's set as one screen that keeps its
// state between procedure calls, and the transfer library's set as a
// "please wait" state over it.
#include <algorithm>
#include <chrono>
#include <memory>

#include "front_end.h"
#include "tui_prompts.h"
#include "tui_terminal.h"
#include "zq/field.h"
#include "zq/screen/error_codes.h"
#include "zq/screen/library_block.h"
#include "zq/text_code.h"

namespace zq::screen {
namespace {

using namespace tui;

constexpr int kSpinnerStepMs = 120;
constexpr const char* kSpinner = "|/-\\";

class TuiFrontEnd final : public FrontEnd {
 public:
  std::uint16_t set_started(const SetDefinition& set) override {
    if (!start_curses()) return kFrontEndFailure;
    if (set.table == ProcedureTable::transfer) {
      if (++library_sets_ == 1) library_since_ = std::chrono::steady_clock::now();
      state_.status = "Comunicando com a central...";
    } else {
      library_sets_ = 0;  // the terminal's set starts afresh
      state_.status.clear();
    }
    redraw();
    return 0;
  }

  void set_ended(const SetDefinition& ended, const SetDefinition*) override {
    if (ended.table == ProcedureTable::transfer && --library_sets_ == 0) state_.status.clear();
    redraw();
  }

  std::uint16_t run(const SetDefinition& set, Procedure procedure, char* data) override {
    if (set.table == ProcedureTable::transfer) {
      // "TERMINA" itself shows nothing: set_ended puts the screen back.
      if (procedure == Procedure::conta_tempo)
        library_wait(set.pause_ms, *reinterpret_cast<const library_block*>(data));
      return 0;
    }
    run_terminal(set, procedure, *reinterpret_cast<data_block*>(data));
    return 0;
  }

 private:
  void redraw() {
    draw_screen(state_);
    present();
  }

  void run_terminal(const SetDefinition& set, Procedure procedure, data_block& block) {
    switch (procedure) {
      case Procedure::ini_tela: install_form(state_, block); break;
      case Procedure::fim_tela: state_.installing = false; break;
      case Procedure::mensagem: message_prompt(state_, block); break;
      case Procedure::get_medico: provider_prompt(state_, block); break;
      case Procedure::put_cancela: state_.cancel_shown = true; break;
      case Procedure::ret_cancela: state_.cancel_shown = false; break;
      case Procedure::get_cpf: beneficiary_prompt(state_, block); break;
      case Procedure::put_nomes:
        state_.verdicts.forget();
        state_.beneficiary_name = std::string(zq::trim_right(zq::view(block.shown_beneficiary_name)));
        state_.beneficiary_text = std::string(zq::trim_right(zq::view(block.shown_beneficiary_text)));
        break;
      case Procedure::put_aviso: state_.notice = std::string(zq::trim_right(zq::view(block.notice_text))); break;
      case Procedure::rot_autoriza: state_.authorize_enabled = true; break;
      case Procedure::rot_nao_auto: state_.authorize_enabled = false; break;
      case Procedure::rot_confirma: confirm_prompt(state_, block); break;
      case Procedure::rot_nao_conf: state_.confirm_enabled = false; break;
      case Procedure::put_matriz: take_grid(state_, block); break;
      case Procedure::get_tipo: grid_prompt(state_, block); break;
      case Procedure::get_vetor: result_prompt(state_, block); break;
      case Procedure::rot_exc: focus_prompt(state_, block, false); break;
      case Procedure::rot_inc: focus_prompt(state_, block, true); break;
      case Procedure::limpa1:
        state_.prompt_label.clear();
        state_.prompt_value.clear();
        break;
      case Procedure::limpa2: state_.keys_cleared = true; break;
      case Procedure::limpa3: state_.grid_cursor_shown = false; break;
      case Procedure::erro_conexao: connection_prompt(state_, block); break;
      case Procedure::conta_tempo: terminal_wait(set.pause_ms); break;
      case Procedure::termina: break;  // not in the terminal's table
    }
    redraw();
  }

  // Waits `ms`, turning a spinner on the status line.
  template <typename Draw>
  void spin(int ms, Draw draw) {
    for (int left = ms; left > 0; left -= kSpinnerStepMs) {
      spinner_ = (spinner_ + 1) % 4;
      draw(kSpinner[spinner_]);
      present();
      pause_resizable(std::min(left, kSpinnerStepMs));
      if (interrupt_typed()) ask_to_leave(state_);
    }
  }

  // The wait for the central: a turning mark and the seconds since the
  // first pause after the last prompt. It stays on the status line between
  // the pauses, until the next prompt (the wait has no end of its own, so
  // the person sees that it goes on).
  void terminal_wait(int ms) {
    if (!state_.wait_since) state_.wait_since = std::chrono::steady_clock::now();
    const auto since = *state_.wait_since;
    spin(ms, [&](char c) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::steady_clock::now() - since).count();
      state_.wait_status = std::string("Aguarde ") + c + "   " + std::to_string(seconds) + " s";
      draw_screen(state_);
    });
  }

  // The library's waits (the table update): a box with the seconds since
  // the library's set came up, and the library's progress line when it
  // gives one (the table still arriving and its bytes so far).
  void library_wait(int ms, const library_block& library) {
    const std::string progress(zq::trim_right(zq::view(library.progress_text)));
    spin(ms, [&](char c) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::steady_clock::now() - library_since_).count();
      draw_screen(state_);
      std::vector<std::string> lines = {zq::to_cp1252("Atualizando tabelas de referência...")};
      if (!progress.empty()) lines.push_back(progress);
      lines.push_back(std::string("Aguarde ") + c + "   " + std::to_string(seconds) + " s");
      draw_dialog("Atualização das tabelas", lines, {});
    });
  }

  ScreenState state_;
  int library_sets_ = 0;
  std::chrono::steady_clock::time_point library_since_;
  int spinner_ = 0;
};

}  // namespace

std::unique_ptr<FrontEnd> make_tui_front_end() { return std::make_unique<TuiFrontEnd>(); }

}  // namespace zq::screen
