// The page of the web front-end (screen/web/: page.html, page.css,
// page.js, built into the library) and the page another tab gets.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zq::screen::web {

// The page with its style, script and `texts`; {{TOKEN}} and {{SESSION}}
// are left for the server to fill at each load.
std::string page_html(const nlohmann::json& texts);
// "Already open in another window".
std::string busy_html();

}  // namespace zq::screen::web
