// Opening the page in a browser window. ZQ_WEB_BROWSER names the browser
// (a program and its options, words split at spaces, a part in double
// quotes kept whole; "none": none is started), else the desktop's browser
// (xdg-open; on Windows, the program Windows opens pages with). A
// chromium-family browser (chromium, chrome, msedge) gets --app=, a window
// without the browser's bars. The address with its token goes to
// the browser in an owner-only file that sends the browser on to it, not
// on the command line, where other users of the machine could read it.
#pragma once

#include <string>

namespace zq::screen::web {

void open_browser(const std::string& address);

}  // namespace zq::screen::web
