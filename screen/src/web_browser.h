// Opening the page in a browser window. ZQ_WEB_BROWSER names the browser
// (a program and its options, words split at spaces; "none": none is
// started), else xdg-open. A chromium-family browser gets --app=, a
// window without the browser's bars. The address with its token goes to
// the browser in an owner-only file that sends the browser on to it, not
// on the command line, where other users of the machine could read it.
#pragma once

#include <string>

namespace zq::screen::web {

void open_browser(const std::string& address);

}  // namespace zq::screen::web
