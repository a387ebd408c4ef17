/*
 * Opens the page by way of a small HTML file that leads on to the address. open_browser() splits
 * the ZQ_WEB_BROWSER setting into words, writes the file and gives it to the named program or to
 * the desktop. Failures are only logged, so the caller goes on either way.
 */
#include "web_browser.h"

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "zq/error_report.h"
#include "zq/platform.h"

namespace zq::screen::web {
namespace {

// Global because a handler registered with std::atexit takes no arguments.
std::string g_launch_file;  // removed when the program ends

void remove_launch_file() { zq::platform::remove_private_file(g_launch_file); }

std::string launch_page(const std::string& address) {
  // Two ways lead on: the script replaces this page in the history, and the refresh works where
  // scripts are off.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>ZQ</title>"
         "<meta http-equiv=\"refresh\" content=\"0;url=" + address + "\">"
         "<script>location.replace(\"" + address + "\")</script></head><body></body></html>\n";
}

// The setting's words, split at spaces; a part in double quotes keeps its
// spaces (a Windows browser's path, "C:\Program Files\...").
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool in_word = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      // Set here too, so that a bare pair of quotes counts as an empty word.
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// Chromium and the browsers built on it take --app=.
bool chromium_family(std::string program) {
  // The cast is needed because std::tolower is undefined for negative char values. The search
  // below covers the whole path, folders included.
  for (char& c : program) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return program.find("chrom") != std::string::npos || program.find("msedge") != std::string::npos;
}

}  // namespace

void open_browser(const std::string& address) {
  const char* env = std::getenv("ZQ_WEB_BROWSER");
  const std::vector<std::string> words = words_of(env ? env : "");
  if (!words.empty() && words[0] == "none") return;

  g_launch_file = zq::platform::write_private_file("ZQ.html", launch_page(address));
  if (g_launch_file.empty()) {
    zq::log_line("screen", "web front-end: cannot write the browser's start page");
    return;
  }
  // Registered only once there is a file to remove.
  std::atexit(&remove_launch_file);
  if (words.empty()) {
    // No browser named: the desktop's own, for the page.
    if (zq::platform::open_with_desktop(g_launch_file) != 0)
      zq::log_line("screen", "web front-end: cannot open the browser's start page with the desktop's browser");
    return;
  }
  const std::string program = words[0];
  const std::string url = zq::platform::file_url(g_launch_file);
  // The setting's own options keep their order, and the page comes last.
  std::vector<std::string> args(words.begin() + 1, words.end());
  args.push_back(chromium_family(program) ? "--app=" + url : url);
  if (zq::platform::start_command(program, args) != 0)
    zq::log_line("screen", "web front-end: cannot start the browser \"" + program + "\"");
}

}  // namespace zq::screen::web
