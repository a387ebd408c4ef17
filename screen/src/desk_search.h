// The procedure searches as every interactive front-end presents them:
// what a code typed straight on the grid searches for, the title of a
// result list, whether a description search found its results only when
// accents and case were ignored, and what is said when nothing was found.
#pragma once

#include <string>
#include <string_view>

namespace zq::screen::desk {

// A code typed on the grid (digits, and the dots, dashes and spaces of a
// printed code, as typed): a TUSS code when it has the TUSS print form
// "1.01.01.01-2", otherwise an AMB code.
struct TypedCode {
  char search_type = '1';  // "1" AMB, "3" TUSS
  std::string digits;      // the digits alone, for search_text
};
TypedCode classify_typed_code(std::string_view typed);
// True for a character that may start or continue a code typed on the grid.
bool is_code_character(char c);

// The title of a result list of `count` entries: "1 procedimento",
// "3 procedimentos", and "100 primeiros" at the list's limit, since more may
// have matched (UTF-8).
std::string result_count_text(int count);

// A description search: true when the first result does not start with
// the typed text in upper case, so the list came from the second search
// that ignores accents and case (and is to be shown as such).
bool found_ignoring_accents(std::string_view typed_cp1252, std::string_view first_description_cp1252);

// What a search that found nothing says (UTF-8): "Código AMB inexistente",
// "Nenhum procedimento começa com CONSULTA" (search_type "1" or "2").
std::string nothing_found_text(char search_type, std::string_view typed_cp1252);

}  // namespace zq::screen::desk
