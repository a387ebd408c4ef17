/*
 * Turns the screen state kept between procedure calls into the JSON that the page draws. view_of
 * reads the state without changing it and builds the whole view anew on each call, with
 * receipt_json filling in the receipt when there is one. Windows-1252 texts pass through
 * zq::to_utf8 on the way, because nlohmann::json by default throws when it dumps bytes that are
 * not valid UTF-8.
 */
#include "web_state.h"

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
  state.grid.lines.clear();
  state.grid.codes.clear();
  state.grid.rows.clear();
  state.grid.summary.clear();
  // An index kept from the old list would point past the emptied rows.
  state.grid.cursor = 0;
}

nlohmann::json receipt_json(const desk::Receipt& r) {
  // Starts as an explicit array, so a receipt without lines gives [] and not null.
  nlohmann::json lines = nlohmann::json::array();
  for (const auto& l : r.lines)
    lines.push_back({{"code", l.code},
                     {"description", zq::to_utf8(l.description)},
                     {"recorded", l.recorded},
                     {"why", l.why},
                     {"numbers", l.numbers}});
  return {{"provider", r.provider},
          {"name", zq::to_utf8(r.beneficiary_name)},
          {"when", r.when},
          {"lines", lines},
          {"text", desk::receipt_text(r)}};
}

nlohmann::json view_of(const WebState& s) {
  nlohmann::json grid = nlohmann::json::array();
  for (std::size_t i = 0; i < s.grid.rows.size(); ++i) {
    const desk::GridRow& row = s.grid.rows[i];
    // An unsplit row takes its code and text from codes[i] and lines[i], so both lists must be at
    // least as long as rows.
    if (row.split)
      grid.push_back({{"code", row.code},
                      {"description", zq::to_utf8(row.description)},
                      {"verdict", zq::to_utf8(row.verdict)},
                      {"kept", row.verdict_kept}});
    else
      grid.push_back({{"code", s.grid.codes[i]}, {"line", zq::to_utf8(s.grid.lines[i])}});
  }
  nlohmann::json view = {
      {"installing", s.installing},
      {"provider", s.provider},
      {"beneficiary_name", zq::to_utf8(s.beneficiary_name)},
      {"beneficiary_text", zq::to_utf8(s.beneficiary_text)},
      {"notice", zq::to_utf8(s.notice)},
      {"grid", grid},
      {"summary", s.grid.summary},
      {"grid_cursor", s.grid.cursor},
      {"grid_cursor_shown", s.grid_cursor_shown},
      {"cancel", s.cancel_shown},
      {"authorize", s.authorize_enabled},
      {"confirm", s.confirm_enabled},
      {"keys_cleared", s.keys_cleared},
      {"library", s.library_sets > 0},
      {"receipt", s.receipt ? receipt_json(*s.receipt) : nlohmann::json()},
      {"prompt", s.prompt},
  };
  // The seconds go on in the page from the milliseconds passed so far.
  if (s.wait_since) view["wait_ms"] = ms_since(*s.wait_since);
  // These two keys exist only during an update, as wait_ms does only once a wait has begun; the
  // page must cope without them.
  if (s.updating) {
    view["update_ms"] = ms_since(s.library_since);
    view["progress"] = zq::to_utf8(s.progress);
  }
  return view;
}

}  // namespace zq::screen::web
