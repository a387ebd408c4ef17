#include "web_browser.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "zq/error_report.h"
#include "zq/platform.h"

namespace zq::screen::web {
namespace {

std::string g_launch_file;  // removed when the program ends

void remove_launch_file() { zq::platform::remove_private_file(g_launch_file); }

std::string launch_page(const std::string& address) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>ZQ</title>"
         "<meta http-equiv=\"refresh\" content=\"0;url=" + address + "\">"
         "<script>location.replace(\"" + address + "\")</script></head><body></body></html>\n";
}

}  // namespace

void open_browser(const std::string& address) {
  const char* env = std::getenv("ZQ_WEB_BROWSER");
  std::vector<std::string> words;
  std::istringstream in(env && *env ? env : "xdg-open");
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty() || words[0] == "none") return;

  g_launch_file = zq::platform::write_private_file("ZQ.html", launch_page(address));
  if (g_launch_file.empty()) {
    zq::log_line("screen", "web front-end: cannot write the browser's start page");
    return;
  }
  std::atexit(&remove_launch_file);
  const std::string program = words[0];
  const std::string url = zq::platform::file_url(g_launch_file);
  std::vector<std::string> args(words.begin() + 1, words.end());
  const bool chromium_family = program.find("chrom") != std::string::npos;
  args.push_back(chromium_family ? "--app=" + url : url);
  if (zq::platform::start_command(program, args) != 0)
    zq::log_line("screen", "web front-end: cannot start the browser \"" + program + "\"");
}

}  // namespace zq::screen::web
