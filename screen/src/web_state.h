// What the web front-end keeps of the terminal's screen between procedure
// calls, and the view of it that the page draws (JSON, texts in UTF-8).
// Texts from the data block stay in Windows-1252 here.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "web_receipt.h"

namespace zq::screen::web {

using Clock = std::chrono::steady_clock;

struct WebState {
  bool installing = false;        // INI-TELA..FIM-TELA
  std::string provider;           // shown in the title once identified
  std::string beneficiary_name;   // PUT-NOMES
  std::string beneficiary_text;
  std::string notice;             // PUT-AVISO
  std::vector<std::string> grid;  // PUT-MATRIZ: the filled grid_lines
  std::vector<std::string> grid_codes;
  int grid_cursor = 0;            // the highlighted line
  bool grid_cursor_shown = true;  // LIMPA3 takes the highlight off
  bool cancel_shown = false;      // PUT-CANCELA / RET-CANCELA
  bool authorize_enabled = false; // ROT-AUTORIZA / ROT-NAOAUTO
  bool confirm_enabled = false;   // ROT-CONFIRMA / ROT-NAOCONF
  bool keys_cleared = false;      // LIMPA2: no keys until the next prompt
  std::string prompt_value;       // UTF-8: what was typed, until LIMPA1
  std::string hint;               // UTF-8: a search that found nothing
  std::string pending_search;     // the search just asked for: its type, then its text (Windows-1252)
  int library_sets = 0;           // the transfer library's sets started over the terminal's
  Clock::time_point library_since;
  bool updating = false;          // the library's wait (the table update) runs now
  std::optional<Clock::time_point> wait_since;  // first pause since the last prompt
  bool waiting = false;           // a pause of the terminal runs now
  Receipt receipt;
  nlohmann::json prompt;          // the prompt up now, or null
};

// The view of `state` for the page.
nlohmann::json view_of(const WebState& state);

// Forgets what the screen shows of a beneficiary.
void forget_beneficiary(WebState& state);

}  // namespace zq::screen::web
