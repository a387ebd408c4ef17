// What the web front-end keeps of the terminal's screen between procedure
// calls, and the view of it that the page draws (JSON, texts in UTF-8).
// Texts from the data block stay in Windows-1252 here.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desk_grid.h"
#include "desk_receipt.h"

namespace zq::screen::web {

using Clock = std::chrono::steady_clock;

struct WebState {
  bool installing = false;        // INI-TELA..FIM-TELA
  std::string provider;           // shown in the title once identified
  std::string beneficiary_name;   // PUT-NOMES
  std::string beneficiary_text;
  std::string notice;             // PUT-AVISO
  desk::GridState grid;           // PUT-MATRIZ
  bool grid_cursor_shown = true;  // LIMPA3 takes the highlight off
  bool cancel_shown = false;      // PUT-CANCELA / RET-CANCELA
  bool authorize_enabled = false; // ROT-AUTORIZA / ROT-NAOAUTO
  bool confirm_enabled = false;   // ROT-CONFIRMA / ROT-NAOCONF
  bool keys_cleared = false;      // LIMPA2: no keys until the next prompt
  bool search_pending = false;    // a search was asked for and no list or message came yet
  char last_search_type = 0;      // the search just asked for, and its text (Windows-1252)
  std::string last_search_text;
  int library_sets = 0;           // the transfer library's sets started over the terminal's
  Clock::time_point library_since;
  bool updating = false;          // the library's wait (the table update) runs now
  std::string progress;           // Windows-1252: the library's progress line
  std::optional<Clock::time_point> wait_since;  // first pause since the last prompt
  desk::ConfirmationWatch confirmation;  // from the person's "confirm" to the closing message
  std::optional<desk::Receipt> receipt;  // the last confirmation's, printable until the next
  nlohmann::json prompt;          // the prompt up now, or null
};

// The view of `state` for the page.
nlohmann::json view_of(const WebState& state);
// The receipt for the page (its lines and the text as it is printed).
nlohmann::json receipt_json(const desk::Receipt& receipt);

// Forgets what the screen shows of a beneficiary.
void forget_beneficiary(WebState& state);

}  // namespace zq::screen::web
