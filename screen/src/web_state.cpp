#include "web_state.h"

#include "tui_view.h"
#include "zq/text_code.h"

namespace zq::screen::web {
namespace {

long long ms_since(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

}  // namespace

void forget_beneficiary(WebState& state) {
  state.beneficiary_name.clear();
  state.beneficiary_text.clear();
  state.grid.clear();
  state.grid_codes.clear();
  state.grid_cursor = 0;
}

nlohmann::json view_of(const WebState& s) {
  nlohmann::json grid = nlohmann::json::array();
  for (std::size_t i = 0; i < s.grid.size(); ++i) {
    const tui::GridRow row = tui::split_grid_line(s.grid[i], s.grid_codes[i]);
    if (row.split)
      grid.push_back({{"code", row.code},
                      {"description", zq::to_utf8(row.description)},
                      {"verdict", zq::to_utf8(row.verdict)}});
    else
      grid.push_back({{"code", s.grid_codes[i]}, {"line", zq::to_utf8(s.grid[i])}});
  }
  nlohmann::json view = {
      {"installing", s.installing},
      {"provider", s.provider},
      {"beneficiary_name", zq::to_utf8(s.beneficiary_name)},
      {"beneficiary_text", zq::to_utf8(s.beneficiary_text)},
      {"notice", zq::to_utf8(s.notice)},
      {"grid", grid},
      {"grid_cursor", s.grid_cursor},
      {"grid_cursor_shown", s.grid_cursor_shown},
      {"cancel", s.cancel_shown},
      {"authorize", s.authorize_enabled},
      {"confirm", s.confirm_enabled},
      {"keys_cleared", s.keys_cleared},
      {"prompt_value", s.prompt_value},
      {"hint", s.hint},
      {"library", s.library_sets > 0},
      {"receipt", s.receipt.to_json()},
      {"prompt", s.prompt},
  };
  // The seconds go on in the page from the milliseconds passed so far.
  if (s.wait_since) view["wait_ms"] = ms_since(*s.wait_since);
  if (s.updating) view["update_ms"] = ms_since(s.library_since);
  return view;
}

}  // namespace zq::screen::web
