#include "web_page.h"

#include "web_assets.h"

namespace zq::screen::web {
namespace {

void replace_once(std::string& text, const std::string& what, const std::string& with) {
  const auto at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
}

}  // namespace

std::string page_html(const nlohmann::json& texts) {
  std::string page(kPageHtml);
  std::string json = texts.dump();
  // Inside a script element "</" would end it.
  for (auto at = json.find("</"); at != std::string::npos; at = json.find("</", at + 3))
    json.replace(at, 2, "<\\/");
  replace_once(page, "/*ZQ-STYLE*/", std::string(kPageCss));
  replace_once(page, "/*ZQ-TEXTS*/", json);
  replace_once(page, "/*ZQ-SCRIPT*/", std::string(kPageJs));
  return page;
}

std::string busy_html() {
  return "<!DOCTYPE html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
         "<title>ZQ  Autorização de procedimentos</title><link rel=\"icon\" href=\"data:,\">"
         "<style>body{font-family:sans-serif;margin:3em;color:#222}h1{font-size:1.4em}</style>"
         "</head><body><h1 id=\"busy\">O terminal já está aberto em outra janela.</h1>"
         "<p>Use a janela em que o terminal foi aberto. Só uma janela pode atender às telas.</p>"
         // A reload can come before the page it replaces has said good-bye:
         // a few tries, a second apart, let it take the screen back.
         "<script>const n = Number(sessionStorage.zqTries || 0);"
         "if (n < 3) { sessionStorage.zqTries = n + 1; setTimeout(() => location.reload(), 1000); }</script>"
         "</body></html>\n";
}

}  // namespace zq::screen::web
