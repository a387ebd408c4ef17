# Writes the web front-end's page, style and script into a C++ header as
# raw string literals (run at build time, so that an edit of the page
# rebuilds the library).
set(out "// Generated from screen/web/ by screen/embed_assets.cmake; do not edit.\n#pragma once\n#include <string_view>\nnamespace zq::screen::web {\n")
foreach(pair "kPageHtml=page.html" "kPageCss=page.css" "kPageJs=page.js")
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  file(READ "${WEB_DIR}/${file}" content)
  string(APPEND out "inline constexpr std::string_view ${name} = R\"ZQWEB(${content})ZQWEB\";\n")
endforeach()
string(APPEND out "}  // namespace zq::screen::web\n")
file(WRITE "${OUT}.tmp" "${out}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
