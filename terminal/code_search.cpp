#include "code_search.h"

#include <cstring>

#include "show_screen.h"
#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/text_fold.h"

namespace zq::terminal {
namespace {

void search_by_code(TerminalState& s, std::string_view search_copy) {
  amb_record procedure;
  if (read_procedure(s, normalise_code(search_copy), procedure)) (void)add_result(s, procedure);
}

// AMB.DTA in description order from `search_copy` on, as long as the
// first prefix-length characters are equal byte for byte.
void search_exact_description(TerminalState& s, std::string_view search_copy) {
  const std::size_t prefix = trim_right(search_copy).size();
  amb_record key;
  put_text(span(key.amb_code), "00000000");
  put_text(span(key.amb_description), search_copy);
  KeyedFile& amb = s.files.amb;
  if (!amb.start(1, Position::greater_or_equal, record_bytes(key)).is_ok()) return;
  for (;;) {
    amb_record procedure;
    if (!amb.read_next(record_bytes(procedure)).is_ok()) return;  // end of file or failure
    if (std::memcmp(procedure.amb_description, search_copy.data(), prefix) != 0) return;
    if (!add_result(s, procedure)) return;
  }
}

// Every procedure of AMB.DTA, in description order, whose description
// starts with `search_copy` when accents and case are ignored on both
// sides. Such matches are not next to each other in the key's order, but
// they all begin with a byte that folds to the text's first letter: the
// search reads, in ascending byte order (so the results keep the table's
// order), only the descriptions that begin with one of those bytes.
void search_folded_description(TerminalState& s, std::string_view search_copy) {
  const std::string wanted = fold_cp1252(trim_right(search_copy));
  KeyedFile& amb = s.files.amb;
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    const char first = static_cast<char>(byte);
    if (fold_cp1252(std::string_view(&first, 1))[0] != wanted[0]) continue;
    amb_record key;
    put_text(span(key.amb_code), "00000000");
    put_text(span(key.amb_description), std::string_view(&first, 1));
    if (!amb.start(1, Position::greater_or_equal, record_bytes(key)).is_ok()) continue;
    for (;;) {
      amb_record procedure;
      if (!amb.read_next(record_bytes(procedure)).is_ok()) break;  // end of file or failure
      if (procedure.amb_description[0] != first) break;
      if (fold_cp1252(view(procedure.amb_description).substr(0, wanted.size())) != wanted) continue;
      if (!add_result(s, procedure)) return;
    }
  }
}

// The description search. The text is taken in upper case (the tables' descriptions are upper-case); when
// nothing starts with it, the whole table is gone through once more with
// accents and case ignored (CONSULTORIO finds CONSULTÓRIO), in the same
// order.
void search_by_description(TerminalState& s, std::string_view typed) {
  const std::string search_copy = upper_cp1252(typed);
  search_exact_description(s, search_copy);
  if (view(s.block.result_count) == "000" && !trim_right(search_copy).empty())
    search_folded_description(s, search_copy);
}

// TUS.DTA, then the first correspondence written for the code in TXA.DTA,
// then its AMB procedure; "Código TUSS inexistente" when a step finds
// nothing.
void search_by_tuss(TerminalState& s, std::string_view search_copy) {
  const std::string lookup = normalise_code(search_copy);
  tuss_record tuss;
  put_text(span(tuss.tuss_code), lookup);
  tuss_amb_link_record link;
  fill(record_bytes(link), ' ');
  put_text(span(link.link_tuss_code), lookup);
  amb_record procedure;
  if (!s.files.tuss.read(0, record_bytes(tuss)).is_ok() ||
      !s.files.links.start(2, Position::equal, record_bytes(link)).is_ok() ||
      !s.files.links.read_next(record_bytes(link)).is_ok() ||
      !read_procedure(s, view(link.link_amb_code), procedure)) {
    show_message(s, "Código TUSS inexistente");
    return;
  }
  (void)add_result(s, procedure);
}

}  // namespace

bool read_procedure(TerminalState& s, std::string_view code, amb_record& record) {
  put_text(span(record.amb_code), code);
  const FileStatus st = s.files.amb.read(0, record_bytes(record));
  if (st.is_serious())
    log_line("ZQAUT", s.files.amb.path() + " read of " + std::string(code) + ": status " +
                          std::string(st.code()));
  return st.is_ok();
}

std::string normalise_code(std::string_view search_text) {
  std::string code(8, '0');
  const std::string_view first = search_text.substr(0, 8);
  std::size_t free = 8;
  for (std::size_t i = first.size(); i-- > 0 && free > 0;)
    if (is_digit(first[i])) code[--free] = first[i];
  return code;
}

std::string display_code(std::string_view code) {
  std::string shown(code);
  for (std::size_t i = 0; i + 1 < shown.size() && shown[i] == '0'; ++i) shown[i] = ' ';
  return shown;
}

request_line build_request_line(const amb_record& procedure, const beneficiary_record& beneficiary,
                                std::string_view provider_code,
                                std::string_view shown_beneficiary_name) {
  request_line line;
  fill(record_bytes(line), '0');
  fill(span(line.line_status), ' ');
  copy(line.procedure_code, procedure.amb_code);
  copy(line.procedure_description, procedure.amb_description);
  copy(line.beneficiary_code, beneficiary.beneficiary_code);
  copy(line.beneficiary_flag, beneficiary.beneficiary_flag);
  put_text(span(line.provider_code), provider_code);
  put_text(span(line.beneficiary_name), shown_beneficiary_name);
  return line;
}

bool ask_about_procedure(TerminalState& s, std::string_view code, std::string_view prompt,
                         amb_record& procedure) {
  if (!read_procedure(s, code, procedure)) return false;
  copy(s.block.focus_code, procedure.amb_code);
  copy(s.block.focus_description, procedure.amb_description);
  show_screen(s, prompt);
  return event(s) != 'X';
}

bool add_result(TerminalState& s, const amb_record& procedure) {
  const auto count = digits_value(view(s.block.result_count));
  if (count >= 100) return false;
  put_digits(span(s.block.result_count), count + 1);
  screen::result_entry& entry = s.block.result_list[count];
  copy(entry.result_code, procedure.amb_code);
  const std::string shown =
      display_code(view(procedure.amb_code)) + ' ' + std::string(view(procedure.amb_description)) + ' ';
  put_text(span(entry.result_line), shown);
  return true;
}

void search_and_add(TerminalState& s) {
  // The text as it was when the search began.
  const std::string search_copy(view(s.block.search_text));
  put_text(span(s.block.result_count), "000");
  switch (s.block.search_type[0]) {
    case '1': search_by_code(s, search_copy); break;
    case '2': search_by_description(s, search_copy); break;
    case '3': search_by_tuss(s, search_copy); break;
    default: break;  // nothing is searched
  }
  if (view(s.block.result_count) == "000") return;

  show_screen(s, "GET-VETOR");
  if (event(s) == 'X') return;
  if (view(s.block.selected_result_code) == "00000000") return;
  // The code comes from the list just filled; a read that fails now means a
  // damaged or missing file, and nothing is added.
  amb_record procedure;
  if (!ask_about_procedure(s, view(s.block.selected_result_code), "ROT-INC", procedure)) return;

  KeyedFile& work = s.files.work;
  request_line listed;
  fill(record_bytes(listed), ' ');
  copy(listed.procedure_code, procedure.amb_code);
  if (!check_work(work, work.read(0, record_bytes(listed))).is_key_failure()) {
    show_message(s, "Procedimento já lançado");
    return;
  }
  const request_line line = build_request_line(procedure, s.beneficiary, view(s.block.provider_code),
                                               view(s.block.shown_beneficiary_name));
  (void)check_work(work, work.write(record_bytes(line)));
}

}  // namespace zq::terminal
