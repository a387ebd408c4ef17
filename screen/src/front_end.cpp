/*
 * Turns ZQ_SCREEN into a front-end object. The names match exactly, case included, and an unset or
 * empty variable counts as "tui".
 */
#include "front_end.h"

#include <cstdlib>
#include <string_view>

#include "zq/error_report.h"
#include "zq/screen/error_codes.h"

namespace zq::screen {

std::unique_ptr<FrontEnd> make_front_end(std::uint16_t& error) {
  error = 0;
  const char* env = std::getenv("ZQ_SCREEN");
  const std::string_view choice = env && *env ? env : "tui";
  if (choice == "tui") return make_tui_front_end();
  if (choice == "web") return make_web_front_end();
  constexpr std::string_view kScript = "script:";
  // The size test sends a bare "script:" on to the error below, so the script player is not handed
  // an empty path.
  if (choice.starts_with(kScript) && choice.size() > kScript.size())
    return make_script_front_end(std::string(choice.substr(kScript.size())));
  zq::log_line("screen", "ZQ_SCREEN names no front-end: \"" + std::string(choice) +
                             "\" (tui, web or script:FILE)");
  error = kBadFrontEnd;
  return nullptr;
}

}  // namespace zq::screen
