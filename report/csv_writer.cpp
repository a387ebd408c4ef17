// CSV as a Brazilian spreadsheet opens it by a double click: ";" between
// fields (the list separator of the Brazilian regional settings), dates
// DD/MM/AAAA, CRLF line ends, and Windows-1252, the code page such a
// spreadsheet assumes for a CSV without a byte-order mark and the one the
// system's records are written in, so names pass byte for byte. Columns in
// docs/formats.md.
#include <ostream>

#include "dates.h"
#include "report_writer.h"
#include "zq/field.h"
#include "zq/text_code.h"

namespace zq::report {
namespace {

// A field quoted when it holds the separator, a quote or a line end.
void put(std::ostream& out, std::string_view text) {
  if (text.find_first_of(";\"\r\n") == std::string_view::npos) {
    out << text;
    return;
  }
  out << '"';
  for (char c : text) {
    if (c == '"') out << '"';
    out << c;
  }
  out << '"';
}

class CsvWriter : public ReportWriter {
 public:
  explicit CsvWriter(std::ostream& out) : out_(out) {}
  void begin(const Heading&) override {
    out_ << to_cp1252(
        "Data;Prestador;Beneficiário;Nome do beneficiário;Procedimento;Descrição;"
        "Número central 1;Número central 2;Número central 3;Erro\r\n");
  }
  void group(std::string_view) override {}
  void line(const confirmed_procedure& p) override {
    out_ << show_date(view(p.run_date)) << ';';
    for (std::string_view f : {view(p.provider_code), view(p.beneficiary_code),
                               view(p.beneficiary_name), view(p.procedure_code),
                               view(p.procedure_description), view(p.central_number_1),
                               view(p.central_number_2), view(p.central_number_3)}) {
      put(out_, field_text(f));
      out_ << ';';
    }
    out_ << (has_error_mark(p) ? "ERRO" : "") << "\r\n";
  }
  void group_end(std::string_view, const Count&) override {}
  void summary(const Summary&) override {}
  void end() override { out_.flush(); }

 private:
  std::ostream& out_;
};

}  // namespace

std::unique_ptr<ReportWriter> make_csv_writer(std::ostream& out) {
  return std::make_unique<CsvWriter>(out);
}

}  // namespace zq::report
