// The plain-text report for the terminal window: UTF-8, one procedure a
// line in fixed columns (the fields keep their widths), a heading and a
// total for each provider, and the totals at the end.
#include <array>
#include <ostream>

#include "dates.h"
#include "report_writer.h"
#include "zq/field.h"
#include "zq/text_code.h"

namespace zq::report {
namespace {

// `cp1252` cut or padded with spaces to `width` characters, as UTF-8.
std::string col(std::string_view cp1252, std::size_t width) {
  // Cut and padded while still in Windows-1252, where one byte is one character. In UTF-8 an
  // accented letter takes two bytes, so measuring there would shift the columns after it.
  std::string s(cp1252.substr(0, width));
  s.resize(width, ' ');
  return to_utf8(s);
}
// Converted first so that col() counts characters: "Descrição" is 11 bytes in UTF-8 but 9 in
// Windows-1252.
std::string label(std::string_view utf8, std::size_t width) { return col(to_cp1252(utf8), width); }
// A number too wide for its column is written whole, pushing the line out rather than losing
// digits; right(42, 5) gives three spaces and 42.
std::string right(std::uint64_t n, std::size_t width) {
  std::string s = std::to_string(n);
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}
// Takes a copy so that the padding of the last columns can be dropped; a line without ERRO would
// otherwise end in spaces.
void end_line(std::ostream& out, std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out << line << '\n';
}

struct Column {
  const char* label;  // UTF-8
  std::size_t width;  // the field's width, or the label's when wider
};
// The columns of a line, two spaces apart.
constexpr std::array<Column, 10> kColumns = {{{"Data", 10},
                                             {"Prest.", 6},
                                             {"Benef.", 6},
                                             {"Nome do beneficiário", 40},
                                             {"Proced.", 8},
                                             {"Descrição", 50},
                                             {"Núm.1", 7},
                                             {"Núm.2", 8},
                                             {"Núm.3", 6},
                                             {"Erro", 4}}};

// Writes straight to the stream and keeps no counts: the figures come ready from the caller in
// group_end and summary. It holds only a reference, so the stream must outlive the writer.
class TextWriter : public ReportWriter {
 public:
  explicit TextWriter(std::ostream& out) : out_(out) {}

  void begin(const Heading& h) override {
    out_ << h.title << '\n';
    for (const auto& l : h.lines) out_ << l << '\n';
    out_ << "Emitido em " << h.produced << "\n";
  }
  void group(std::string_view title) override {
    out_ << '\n';
    if (!title.empty()) out_ << title << '\n';
    std::string heading;
    // Uses the same widths and two-space gap as line(), so a width changed in kColumns moves
    // heading and fields together.
    for (std::size_t i = 0; i < kColumns.size(); ++i)
      heading += (i ? "  " : "") + label(kColumns[i].label, kColumns[i].width);
    end_line(out_, heading);
  }
  void line(const confirmed_procedure& p) override {
    // Kept in a named string because fields holds only views; a view of the temporary would dangle
    // before the loop reads it.
    const std::string date = show_date(view(p.run_date));
    // The order must follow kColumns, since the loop pairs the two by index; a new column needs an
    // entry in both.
    const std::string_view fields[] = {
        date, view(p.provider_code), view(p.beneficiary_code), view(p.beneficiary_name),
        view(p.procedure_code), view(p.procedure_description), view(p.central_number_1),
        view(p.central_number_2), view(p.central_number_3), has_error_mark(p) ? "ERRO" : ""};
    std::string l;
    for (std::size_t i = 0; i < kColumns.size(); ++i) l += (i ? "  " : "") + col(fields[i], kColumns[i].width);
    end_line(out_, l);
  }
  void group_end(std::string_view title, const Count& c) override {
    out_ << title << ": " << count_text(c.confirmed, "procedimento confirmado", "procedimentos confirmados")
         << ", " << c.errors << " com ERRO\n";
  }
  void summary(const Summary& s) override {
    if (!s.providers.empty()) {
      out_ << "\nTotais por prestador\n";
      // Figures end under their labels: "Confirmados" fills columns 11 to 21 and the first figure
      // ends at 21; "  Com ERRO" and the second figure both end at 32.
      end_line(out_, label("Prestador", 10) + label("Confirmados", 12) + label("  Com ERRO", 10));
      for (const auto& p : s.providers)
        out_ << col(p.code, 10) << right(p.count.confirmed, 11) << right(p.count.errors, 11) << '\n';
    }
    if (!s.procedures.empty()) {
      out_ << "\nTotais por procedimento\n";
      // The 52 is the 50 characters of the description plus a two-space gap, so a full description
      // does not touch the figures.
      end_line(out_, label("Proced.", 10) + label("Descrição", 52) + label("Confirmados", 12) +
                         label("  Com ERRO", 10));
      for (const auto& p : s.procedures)
        out_ << col(p.code, 10) << col(p.description, 52) << right(p.count.confirmed, 11)
             << right(p.count.errors, 11) << '\n';
    }
    out_ << "\nTotal: "
         << count_text(s.all.confirmed, "procedimento confirmado", "procedimentos confirmados") << '\n'
         << "Registros com ERRO (solicite guia manual): " << s.all.errors << '\n';
  }
  void end() override { out_.flush(); }

 private:
  std::ostream& out_;
};

}  // namespace

std::unique_ptr<ReportWriter> make_text_writer(std::ostream& out) {
  return std::make_unique<TextWriter>(out);
}

}  // namespace zq::report
