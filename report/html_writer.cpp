// The printable HTML page (also the source of the PDF): UTF-8, the lines
// in one table whose heading repeats on every printed page, A4 landscape,
// nothing loaded from outside the page.
#include <ostream>

#include "dates.h"
#include "report_writer.h"
#include "zq/field.h"
#include "zq/text_code.h"

namespace zq::report {
namespace {

// Escapes in a single pass over the input, so the '&' of an entity just added is not escaped
// again: "A&B" becomes "A&amp;B". The four characters are ASCII and never occur inside a
// multi-byte UTF-8 sequence, so going byte by byte is enough.
std::string escape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}
// A record field (Windows-1252) as HTML text.
std::string cell(std::string_view field) { return escape(to_utf8(field_text(field))); }

// The class names n, grupo, total and erro are written by the methods below and must be renamed in
// both places. The table-header-group rule is what repeats the column heading on each printed
// page, and the page-break rule keeps a row from being split.
constexpr const char* kStyle =
    "@page{size:A4 landscape;margin:12mm}"
    "body{font-family:'DejaVu Sans',Arial,sans-serif;font-size:9pt;color:#000}"
    "h1{font-size:14pt;margin:0 0 4pt}p{margin:0 0 2pt}h2{font-size:11pt;margin:12pt 0 4pt}"
    "table{border-collapse:collapse;width:100%;margin-bottom:4pt}"
    "thead{display:table-header-group}tr{page-break-inside:avoid}"
    "th,td{border:0.5pt solid #888;padding:1pt 3pt;text-align:left;vertical-align:top}"
    "th{background:#eee}td.n{text-align:right;font-variant-numeric:tabular-nums}"
    "td{white-space:nowrap}tr.grupo th{background:#fff;border:0;font-size:11pt;padding-top:8pt}"
    "tr.total td{border:0;font-weight:bold;padding-bottom:4pt}tr.erro td{font-weight:bold}p.total{font-weight:bold}";

// Writes straight to the stream as the calls come, keeping nothing but whether the table is open.
// The calls must therefore arrive in page order: begin, then each group with its lines and its
// end, then summary, then end.
class HtmlWriter : public ReportWriter {
 public:
  explicit HtmlWriter(std::ostream& out) : out_(out) {}

  void begin(const Heading& h) override {
    out_ << "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>"
         << escape(h.title) << "</title><style>" << kStyle << "</style></head><body>\n<h1>"
         << escape(h.title) << "</h1>\n";
    // Heading lines and titles are escaped but not converted, unlike record fields, because they
    // are taken to be UTF-8 already.
    for (const auto& l : h.lines) out_ << "<p>" << escape(l) << "</p>\n";
    out_ << "<p>Emitido em " << escape(h.produced) << "</p>\n";
  }
  // One table for every group, so that the columns line up across
  // providers; a group's title and total are rows of their own.
  void group(std::string_view title) override {
    // The first group opens the table and later ones reuse it. A line written before any group
    // would land outside a table.
    if (!table_open_) {
      out_ << "<table><thead><tr><th>Data</th><th>Prestador</th><th>Benef.</th><th>Nome do "
              "beneficiário</th><th>Procedimento</th><th>Descrição</th><th>Núm. central 1</th>"
              "<th>Núm. central 2</th><th>Núm. central 3</th><th>Erro</th></tr></thead><tbody>\n";
      table_open_ = true;
    }
    // An empty title still opens the table but adds no row of its own. The span of 10 matches the
    // number of columns in the heading above and has to change with it.
    if (!title.empty()) out_ << "<tr class=\"grupo\"><th colspan=\"10\">" << escape(title) << "</th></tr>\n";
  }
  void line(const confirmed_procedure& p) override {
    // The mark is used twice, for the bold row class and for the last column, so an error row can
    // still be told apart where styles are lost.
    const bool err = has_error_mark(p);
    out_ << (err ? "<tr class=\"erro\"><td>" : "<tr><td>") << show_date(view(p.run_date))
         << "</td><td>" << cell(view(p.provider_code)) << "</td><td>" << cell(view(p.beneficiary_code))
         << "</td><td>" << cell(view(p.beneficiary_name)) << "</td><td>" << cell(view(p.procedure_code))
         << "</td><td>" << cell(view(p.procedure_description)) << "</td><td>"
         << cell(view(p.central_number_1)) << "</td><td>" << cell(view(p.central_number_2))
         << "</td><td>" << cell(view(p.central_number_3)) << "</td><td>" << (err ? "ERRO" : "")
         << "</td></tr>\n";
  }
  // The counts come from the caller; nothing is added up here. Confirmed procedures and errors are
  // shown as separate figures.
  void group_end(std::string_view title, const Count& c) override {
    out_ << "<tr class=\"total\"><td colspan=\"10\">" << escape(title) << ": "
         << count_text(c.confirmed, "procedimento confirmado", "procedimentos confirmados") << ", "
         << c.errors << " com ERRO</td></tr>\n";
  }
  void summary(const Summary& s) override {
    // The lines' table is closed here and not in group_end, since a group does not know whether
    // another follows. Without any group there is nothing to close.
    if (table_open_) out_ << "</tbody></table>\n";
    table_open_ = false;
    // A totals table with no rows is left out together with its heading.
    if (!s.providers.empty()) {
      out_ << "<h2>Totais por prestador</h2>\n<table><thead><tr><th>Prestador</th>"
              "<th>Confirmados</th><th>Com ERRO</th></tr></thead><tbody>\n";
      // Codes and descriptions in the totals go through cell, so they are converted from
      // Windows-1252 like the fields of a line.
      for (const auto& p : s.providers)
        out_ << "<tr><td>" << cell(p.code) << "</td><td class=\"n\">" << p.count.confirmed
             << "</td><td class=\"n\">" << p.count.errors << "</td></tr>\n";
      out_ << "</tbody></table>\n";
    }
    if (!s.procedures.empty()) {
      out_ << "<h2>Totais por procedimento</h2>\n<table><thead><tr><th>Procedimento</th>"
              "<th>Descrição</th><th>Confirmados</th><th>Com ERRO</th></tr></thead><tbody>\n";
      for (const auto& p : s.procedures)
        out_ << "<tr><td>" << cell(p.code) << "</td><td>" << cell(p.description)
             << "</td><td class=\"n\">" << p.count.confirmed << "</td><td class=\"n\">"
             << p.count.errors << "</td></tr>\n";
      out_ << "</tbody></table>\n";
    }
    out_ << "<p class=\"total\">Total: "
         << count_text(s.all.confirmed, "procedimento confirmado", "procedimentos confirmados")
         << "</p>\n<p class=\"total\">Registros com ERRO (solicite guia manual): " << s.all.errors
         << "</p>\n";
  }
  void end() override {
    out_ << "</body></html>\n";
    // Pushes the last of the page out of the stream's buffer; closing the file is left to the
    // stream's owner.
    out_.flush();
  }

 private:
  // Not owned: the stream must outlive the writer.
  std::ostream& out_;
  bool table_open_ = false;
};

}  // namespace

std::unique_ptr<ReportWriter> make_html_writer(std::ostream& out) {
  return std::make_unique<HtmlWriter>(out);
}

}  // namespace zq::report
