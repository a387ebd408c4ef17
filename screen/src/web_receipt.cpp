/*
 * Follows one confirmation from the lines on screen to its closing message. start() must come
 * first: it drops the previous receipt and takes a copy of the lines. message() then marks lines
 * with errors until another text closes the confirmation, and only after that does to_json() give
 * a receipt.
 */
#include "web_receipt.h"

#include "tui_view.h"
#include "zq/field.h"
#include "zq/text_code.h"

namespace zq::screen::web {
namespace {

constexpr std::string_view kErrorMessage = "Erro ao gravar procedimento: ";
constexpr std::string_view kAuthorized = "AUTORIZADO";

}  // namespace

void Receipt::start(std::string provider, std::string name, std::string text,
                    const std::vector<std::string>& grid, const std::vector<std::string>& codes) {
  *this = Receipt{};
  confirming_ = true;
  provider_ = std::move(provider);
  name_ = std::move(name);
  text_ = std::move(text);
  // Stops at the shorter list, so a line without a code is left out.
  for (std::size_t i = 0; i < grid.size() && i < codes.size(); ++i) {
    const tui::GridRow row = tui::split_grid_line(grid[i], codes[i]);
    ReceiptLine line;
    line.code = codes[i];
    // A line that cannot be split keeps its whole text as the description.
    line.description = row.split ? row.description : std::string(zq::trim_right(grid[i]));
    line.verdict = row.verdict;
    lines_.push_back(std::move(line));
  }
}

bool Receipt::message(std::string_view text, std::string when) {
  if (!confirming_) return false;
  text = zq::trim_right(text);
  if (text.starts_with(kErrorMessage)) {
    const std::string_view code = zq::trim_right(text.substr(kErrorMessage.size()));
    // Every line with this code is marked, and the confirmation goes on.
    for (auto& line : lines_)
      if (line.code == code) line.central_error = true;
    return false;
  }
  // Any other message ends the confirmation: it is the closing one.
  confirming_ = false;
  complete_ = true;
  closing_ = std::string(text);
  when_ = std::move(when);
  return true;
}

nlohmann::json Receipt::to_json() const {
  // JSON null until the closing message has come.
  if (!complete_) return nullptr;
  nlohmann::json lines = nlohmann::json::array();
  for (const auto& l : lines_) {
    const bool authorized = l.verdict == kAuthorized;
    lines.push_back({{"code", l.code},
                     {"description", zq::to_utf8(l.description)},
                     {"verdict", zq::to_utf8(l.verdict)},
                     {"authorized", authorized},
                     {"recorded", authorized && !l.central_error},
                     {"central_error", l.central_error}});
  }
  // `provider_` and `when_` are not converted, so they must already be valid UTF-8.
  return {{"provider", provider_},         {"name", zq::to_utf8(name_)},
          {"text", zq::to_utf8(text_)},    {"when", when_},
          {"closing", zq::to_utf8(closing_)}, {"lines", lines}};
}

}  // namespace zq::screen::web
