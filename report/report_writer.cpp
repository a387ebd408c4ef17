/*
 * Picks the concrete writer for a requested format and holds the small helpers that the reports
 * and writers share. Count::add and the text writer both decide by has_error_mark, so a line's
 * ERRO column agrees with the totals.
 */
#include "report_writer.h"

#include "zq/field.h"

namespace zq::report {

std::unique_ptr<ReportWriter> make_text_writer(std::ostream& out);
std::unique_ptr<ReportWriter> make_csv_writer(std::ostream& out);
std::unique_ptr<ReportWriter> make_html_writer(std::ostream& out);

bool has_error_mark(const confirmed_procedure& p) { return view(p.error_mark).substr(0, 4) == "ERRO"; }

void Count::add(const confirmed_procedure& p) {
  if (has_error_mark(p))
    ++errors;
  else
    ++confirmed;
}

std::unique_ptr<ReportWriter> make_writer(Format format, std::ostream& out) {
  switch (format) {
    case Format::csv:
      return make_csv_writer(out);
    case Format::html:
    case Format::pdf:
      return make_html_writer(out);
    case Format::text:
      break;
  }
  // Text leaves the switch by break, so a value outside the enumerators also gets a text writer.
  return make_text_writer(out);
}

std::string_view field_text(std::string_view field) { return trim_right(field); }

std::string count_text(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace zq::report
