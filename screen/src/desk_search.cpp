/*
 * Decides how a typed code is searched for and words the outcome of a search. The functions keep
 * no state: typed text and descriptions come in as Windows-1252, and the messages go out as UTF-8.
 */
#include "desk_search.h"

#include "zq/field.h"
#include "zq/text_code.h"
#include "zq/text_fold.h"

namespace zq::screen::desk {

bool is_code_character(char c) { return zq::is_digit(c) || c == '.' || c == '-' || c == '/' || c == ' '; }

TypedCode classify_typed_code(std::string_view typed) {
  TypedCode code;
  for (char c : typed)
    if (zq::is_digit(c)) code.digits += c;
  // d.dd.dd.dd-d
  static constexpr std::string_view kTussForm = "9.99.99.99-9";
  const std::string_view t = zq::trim_right(typed);
  bool tuss = t.size() == kTussForm.size();
  for (std::size_t i = 0; tuss && i < t.size(); ++i)
    tuss = kTussForm[i] == '9' ? zq::is_digit(t[i]) : t[i] == kTussForm[i];
  code.search_type = tuss ? '3' : '1';
  return code;
}

std::string result_count_text(int count) {
  if (count >= 100) return std::to_string(count) + " primeiros";
  return std::to_string(count) + (count == 1 ? " procedimento" : " procedimentos");
}

bool found_ignoring_accents(std::string_view typed_cp1252, std::string_view first_description_cp1252) {
  const std::string typed = zq::upper_cp1252(zq::trim_right(typed_cp1252));
  // A description shorter than the typed text also counts as different, while blank typed text
  // never does.
  return first_description_cp1252.substr(0, typed.size()) != typed;
}

std::string nothing_found_text(char search_type, std::string_view typed_cp1252) {
  if (search_type == '1') return "Código AMB inexistente";
  if (search_type == '3') return "Código TUSS inexistente";
  return "Nenhum procedimento começa com " + zq::to_utf8(zq::upper_cp1252(zq::trim_right(typed_cp1252)));
}

}  // namespace zq::screen::desk
