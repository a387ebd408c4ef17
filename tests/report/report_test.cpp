// The billing report and the history over a HON.DTA that the terminal
// itself wrote: the staged ZQAUT, run on several days (its clock set by
// libfaketime) for three providers and two beneficiaries against the local
// central, which fails to record one procedure ("ERRO"); then the staged
// ZQREL reads it back in every format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "local_central.h"
#include "terminal_case.h"
#include "zq/keyed_layout.h"
#include "zq/text_code.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

// This is where Debian puts the library on x86-64. The dynamic loader only warns about a preload
// it cannot find, so with a wrong path the terminal would run on the real date.
constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
const std::string kMaria = "12345678909";  // code 00042, "MARIA DA SILVA"
const std::string kJose = "98765432100";   // code 00077, "JOSÉ PEREIRA"
const std::string kHemograma = "00040301", kConsulta = "10101012", kDomicilio = "10101020",
                  kEletro = "20101015";

// One run of the terminal: a provider, a beneficiary's CPF and the procedures confirmed together.
// Each code becomes one record of HON.DTA.
struct Visit {
  std::string date;  // YYYY-MM-DD, the terminal's clock
  std::string provider, cpf;
  std::vector<std::string> codes;
};

// Visits over a year's end and a month's end; the central fails to record
// the electrocardiogram.
const std::vector<Visit> kVisits = {
    {"2025-12-31", "0056", kMaria, {kHemograma}},
    {"2026-01-15", "0012", kMaria, {kHemograma, kConsulta}},
    {"2026-01-31", "0034", kJose, {kHemograma, kEletro}},
    {"2026-01-31", "0012", kJose, {kConsulta}},
    {"2026-02-01", "0012", kMaria, {kDomicilio}},
};

// A sanitized build's options, and leave to preload libfaketime before the
// sanitizer's runtime.
std::string asan_options() {
  const char* given = std::getenv("ASAN_OPTIONS");
  // Options are read from left to right and the later one wins, so ours goes after whatever the
  // caller had set.
  return std::string(given && *given ? std::string(given) + ":" : "") + "verify_asan_link_order=0";
}

// "2026-01-15" becomes "20260115", the form used in the settings and the records.
std::string run_date(const std::string& iso) { return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2); }

// A confirmed record read by byte offset: date at 0, beneficiary code at 8, provider at 13,
// procedure at 17, the central's three numbers at 26, 33 and 41, description at 52, beneficiary
// name at 102 and the error mark at 142. The offsets must follow the confirmed layout; substr
// throws if a record is too short to reach one.
struct Hon {
  std::string b;
  std::string f(std::size_t at, std::size_t n) const { return b.substr(at, n); }
  std::string date() const { return f(0, 8); }
  std::string provider() const { return f(13, 4); }
  std::string procedure() const { return f(17, 8); }
};

// Drops only the spaces at the end; a field of nothing but spaces becomes empty.
std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
// "20260131" becomes "31/01/2026".
std::string shown(const std::string& yyyymmdd) {
  return yyyymmdd.substr(6, 2) + "/" + yyyymmdd.substr(4, 2) + "/" + yyyymmdd.substr(0, 4);
}

// The CSV line a record must give (Windows-1252).
std::string csv_line(const Hon& h) {
  // Columns follow the report's header, not the record. Name and description lose their padding,
  // while the three numbers are compared at full width. The mark fills five bytes, "ERRO" and a
  // space, and gives an empty last column when absent.
  return shown(h.date()) + ";" + h.provider() + ";" + h.f(8, 5) + ";" + trim(h.f(102, 40)) + ";" +
         h.procedure() + ";" + trim(h.f(52, 50)) + ";" + h.f(26, 7) + ";" + h.f(33, 8) + ";" +
         h.f(41, 6) + ";" + (h.f(142, 5) == "ERRO " ? "ERRO" : "");
}

// Text that ends in the separator gives no empty last piece: "a;b;" yields two pieces. That suits
// lines closed by CRLF, but it would lose an empty last CSV field, so callers that count fields
// append one more ";" first.
std::vector<std::string> split(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const auto end = text.find(sep, at);
    if (end == std::string::npos) {
      if (at < text.size()) out.push_back(text.substr(at));
      return out;
    }
    out.push_back(text.substr(at, end - at));
    at = end + sep.size();
  }
}

// SetUp plays all visits through the real terminal and keeps the resulting records twice: parsed
// in hon_, from which the tests derive what they expect, and raw in hon_bytes_, to show that ZQREL
// only reads.
class ReportOverTerminalRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every code is authorized; only the electrocardiogram fails, and not until it is confirmed,
    // so its record is still written, with the mark.
    central_.write_rules(R"({"default": {"action": "authorize"},
        "codes": {")" + kEletro + R"(": {"action": "error_at_confirm"}}})");
    drive_.write_set("ZQAUT", 20);
    drive_.write_set("ZQXFR", 20);
    write_fixture_tables();
    drive_.write_ini({{"server", central_.server_settings()}});
    // The order of the visits matters: on 31/01 provider 0034 comes before 0012, and the history
    // is expected to show the later visit first.
    for (const Visit& v : kVisits) {
      // Updated "today" as the terminal's clock has it, so no daily update runs.
      drive_.write_settings(run_date(v.date), "001200340056");
      std::string script = "GET-MEDICO provider_code=" + v.provider + "\nGET-CPF entered_cpf=" + v.cpf + "\n";
      for (const auto& c : v.codes) script += add_by_code(c);
      script += "GET-TIPO event=A\nROT-CONFIRMA\nMENSAGEM\n";
      // The visit with the failing code shows one message more, and the script must answer it or
      // its steps would no longer line up with the screens.
      if (std::count(v.codes.begin(), v.codes.end(), kEletro)) script += "MENSAGEM\n";
      script += "GET-CPF event=X\nGET-MEDICO event=Z\n";
      // The "@" makes the clock start at 10:00 of the visit's day and run on from there. The
      // monotonic clock stays real, so waits and timeouts measured on it keep their true length.
      const RunResult r = drive_.run_terminal(
          script, {{"LD_PRELOAD", kFakeTime},
                   {"FAKETIME", "@" + v.date + " 10:00:00"},
                   {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                   {"ASAN_OPTIONS", asan_options()}});
      ASSERT_EQ(r.exit_status, 0) << v.date << " " << v.provider << ": " << r.err;
    }
    for (auto& r : keyed_records("C:\\ZQ\\DTA\\HON.DTA", layouts::confirmed)) hon_.push_back({r});
    // One record per code: 1 + 2 + 2 + 1 + 1 over the five visits.
    ASSERT_EQ(hon_.size(), 7u);
    hon_bytes_ = read_file(drive_.host("C:\\ZQ\\DTA\\HON.DTA"));
  }

  RunResult zqrel(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    // A ZQ_DRIVE_C passed by the caller is kept.
    env.emplace("ZQ_DRIVE_C", drive_.root());
    return run_program(stage_dir() + "/ZQREL", args, env);
  }

  // The records for which `keep` holds, provider by provider, each by date
  // (on one day the terminal wrote them in ascending code).
  std::vector<std::string> expected_csv(bool (*keep)(const Hon&)) const {
    // `keep` is a plain function pointer, so the lambdas passed in cannot capture anything; they
    // use constants only.
    std::vector<Hon> sel;
    for (const Hon& h : hon_)
      if (keep(h)) sel.push_back(h);
    // The fields are digits of fixed width, so comparing them as text gives numeric and date
    // order. For January this yields 0012 on the 15th (00040301, 10101012), 0012 on the 31st
    // (10101012), then 0034 on the 31st (00040301, 20101015).
    std::sort(sel.begin(), sel.end(), [](const Hon& a, const Hon& b) {
      return std::make_tuple(a.provider(), a.date(), a.procedure()) <
             std::make_tuple(b.provider(), b.date(), b.procedure());
    });
    std::vector<std::string> out;
    for (const Hon& h : sel) out.push_back(csv_line(h));
    return out;
  }

  LocalCentral central_;
  // These starting settings are replaced before each visit. The central is declared first, so it
  // outlives the drive.
  InstalledDrive drive_{today(), "001200340056"};
  std::vector<Hon> hon_;
  std::string hon_bytes_;
};

TEST_F(ReportOverTerminalRecords, BillingInEveryFormatAndTheHistoryByCpf) {
  // What the terminal recorded: the central's numbers, the mark, the name.
  int errors = 0;
  for (const Hon& h : hon_) {
    errors += h.f(142, 5) == "ERRO ";
    // The mark must be on the electrocardiogram and on no other record.
    EXPECT_EQ(h.f(142, 5) == "ERRO ", h.procedure() == kEletro) << h.b;
  }
  EXPECT_EQ(errors, 1);

  // The source is UTF-8 and the CSV is Windows-1252, so the accented header has to be converted
  // before comparing.
  const std::string csv_header = to_cp1252(
      "Data;Prestador;Beneficiário;Nome do beneficiário;Procedimento;Descrição;"
      "Número central 1;Número central 2;Número central 3;Erro");
  {
    SCOPED_TRACE("January, every provider, CSV: both ends of the month, not the next day");
    const std::string out = drive_.host("C:\\ZQ\\jan.csv");
    const RunResult r = zqrel({"faturamento", "--mes=01/2026", "--formato=csv", "--saida=" + out});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::vector<std::string> lines = split(read_file(out), "\r\n");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], csv_header);
    lines.erase(lines.begin());
    // YYYYMMDD strings compare in date order, so both bounds are inclusive.
    EXPECT_EQ(lines, expected_csv([](const Hon& h) { return h.date() >= "20260101" && h.date() <= "20260131"; }));
    // Two records of 15/01 and three of 31/01; those of 31/12 and 01/02 fall just outside.
    ASSERT_EQ(lines.size(), 5u);
    // Parsed back: ten fields, José's name in Windows-1252, the mark.
    for (const auto& l : lines) EXPECT_EQ(split(l + ";", ";").size(), 10u) << l;
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                             // Field 3 is the name, 4 the procedure and 9 the mark.
                             const auto f = split(l + ";", ";");
                             return f[3] == to_cp1252("JOSÉ PEREIRA") && f[4] == kEletro && f[9] == "ERRO";
                           }),
              lines.end());
  }
  {
    SCOPED_TRACE("a range across the month border, one provider");
    const RunResult r = zqrel({"faturamento", "--prestador=0012", "--de=31/01/2026",
                               "--ate=01/02/2026", "--formato=csv"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::vector<std::string> lines = split(r.out, "\r\n");
    lines.erase(lines.begin());
    EXPECT_EQ(lines, expected_csv([](const Hon& h) {
                return h.provider() == "0012" && h.date() >= "20260131" && h.date() <= "20260201";
              }));
    // The 31/01 consultation and the 01/02 home visit. Provider 0034 also has records on 31/01,
    // which the provider filter must drop.
    EXPECT_EQ(lines.size(), 2u);
  }
  {
    SCOPED_TRACE("text: lines, totals per provider and per procedure, the ERRO count apart");
    const RunResult r = zqrel({"faturamento", "--mes=01/2026"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string& t = r.out;
    // A record with ERRO does not count as confirmed: 0034 has two records, shown as 1 and 1, and
    // the grand total is 3 + 1 = 4, not 5.
    for (const char* want :
         {"Período: 01/01/2026 a 31/01/2026", "Prestador 0012", "Prestador 0034",
          "Total do prestador 0012: 3 procedimentos confirmados, 0 com ERRO",
          "Total do prestador 0034: 1 procedimento confirmado, 1 com ERRO",
          "Total: 4 procedimentos confirmados", "Registros com ERRO (solicite guia manual): 1"})
      EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
    EXPECT_EQ(t.find("0056"), std::string::npos) << "December's provider is not in January";
    // Per procedure: code, description, confirmed, with ERRO.
    const auto per_procedure = t.substr(t.find("Totais por procedimento"));
    std::istringstream rows(per_procedure);
    // Maps a procedure code to "confirmed/with ERRO".
    std::map<std::string, std::string> row;
    for (std::string l; std::getline(rows, l);)
      if (l.size() > 8 && std::isdigit(static_cast<unsigned char>(l[0]))) {
        std::istringstream w(l);
        std::vector<std::string> words;
        for (std::string x; w >> x;) words.push_back(x);
        // The counts are taken from the end of the row, because the description between code and
        // counts has a varying number of words.
        row[words.front()] = words[words.size() - 2] + "/" + words.back();
      }
    // The home visit is absent, being February's. The electrocardiogram has a row although none
    // was confirmed.
    EXPECT_EQ(row, (std::map<std::string, std::string>{
                       {kHemograma, "2/0"}, {kConsulta, "2/0"}, {kEletro, "0/1"}}));
    // Each line: date, provider, beneficiary code and name, code,
    // description, the three numbers (as the terminal recorded them).
    for (const Hon& h : hon_) {
      if (h.date() < "20260101" || h.date() > "20260131") continue;
      // Name and description keep their padding of 40 and 50 characters, since they are columns
      // here, two spaces apart.
      std::string want = shown(h.date()) + "  " + pad(h.provider(), 6) + "  " + pad(h.f(8, 5), 6) + "  " +
                         to_utf8(h.f(102, 40)) + "  " + h.procedure() + "  " + to_utf8(h.f(52, 50)) +
                         "  " + h.f(26, 7) + "  " + h.f(33, 8) + "  " + h.f(41, 6);
      // A line without the mark ends at its last visible character; before the mark the padding
      // stays.
      want = h.f(142, 5) == "ERRO " ? want + "  ERRO" : trim(want);
      // The line feed pins the end of the line, so a mark printed on an unmarked record would not
      // match.
      EXPECT_NE(t.find(want + "\n"), std::string::npos) << want;
    }
  }
  {
    SCOPED_TRACE("history by CPF, newest first, over every provider and date");
    // The CPF is given with its punctuation here and as bare digits below; both forms must be
    // accepted.
    const RunResult r = zqrel({"historico", "--cpf=987.654.321-00", "--formato=csv"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::vector<std::string> lines = split(r.out, "\r\n");
    lines.erase(lines.begin());
    // José's records from both providers: two of 0034 and one of 0012.
    ASSERT_EQ(lines.size(), 3u);
    // 31/01: provider 0012's visit came last; 0034's two lines turned round.
    std::vector<std::string> codes;
    for (const auto& l : lines) codes.push_back(split(l, ";")[1] + " " + split(l, ";")[4]);
    EXPECT_EQ(codes, (std::vector<std::string>{"0012 " + kConsulta, "0034 " + kEletro, "0034 " + kHemograma}));
    const RunResult text = zqrel({"historico", "--cpf=12345678909"});
    ASSERT_EQ(text.exit_status, 0) << text.err;
    EXPECT_NE(text.out.find("Beneficiário: 00042 MARIA DA SILVA"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("CPF: 123.456.789-09"), std::string::npos);
    // A date that is not found gives npos, the largest value. The two "less than" checks and the
    // final one against npos therefore prove that all three dates are present as well as in
    // descending order.
    const auto first = text.out.find("01/02/2026"), last = text.out.find("31/12/2025");
    EXPECT_LT(first, text.out.find("15/01/2026"));
    EXPECT_LT(text.out.find("15/01/2026"), last);
    EXPECT_NE(last, std::string::npos);
  }
  {
    SCOPED_TRACE("HTML and PDF");
    const std::string html = drive_.host("C:\\ZQ\\jan.html");
    RunResult r = zqrel({"faturamento", "--mes=01/2026", "--formato=html", "--saida=" + html});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string page = read_file(html);
    // rfind from position 0 can match only at the very start, so this asks whether the page begins
    // with the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<td>JOSÉ PEREIRA</td>"), std::string::npos);
    EXPECT_NE(page.find("Total do prestador 0034: 1 procedimento confirmado, 1 com ERRO"), std::string::npos);
    EXPECT_NE(page.find("<tr class=\"erro\">"), std::string::npos);
    EXPECT_NE(page.find("Registros com ERRO (solicite guia manual): 1"), std::string::npos);

    // A name with a space and a "#", which the file: URL must carry.
    const std::string pdf = drive_.host("C:\\ZQ\\fatura jan#1.pdf");
    r = zqrel({"faturamento", "--mes=01/2026", "--formato=pdf", "--saida=" + pdf});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(read_file(pdf).rfind("%PDF-", 0), 0u);
    // The PDF is turned back into text on standard output, which shows that the accents and totals
    // survived the conversion, not just that a file was made.
    const RunResult text = run_program("/usr/bin/pdftotext", {"-layout", pdf, "-"});
    ASSERT_EQ(text.exit_status, 0) << text.err;
    for (const char* want : {"Faturamento: procedimentos registrados", "JOSÉ PEREIRA", "ELETROCARDIOGRAMA",
                             "Total do prestador 0034: 1 procedimento confirmado, 1 com ERRO",
                             "Registros com ERRO (solicite guia manual): 1"})
      EXPECT_NE(text.out.find(want), std::string::npos) << want << "\n" << text.out;
    // Nothing of the PDF's making is left beside it.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(drive_.host("C:\\ZQ")))
      if (e.path().filename().string().find("zqrel") != std::string::npos)
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("an empty period");
    // The last record is of 01/02/2026, so March has none: status 1, a message naming the whole
    // month, and no file holding just a header.
    const RunResult r = zqrel({"faturamento", "--mes=03/2026", "--formato=csv",
                               "--saida=" + drive_.host("C:\\ZQ\\mar.csv")});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("Nenhum procedimento registrado no período 01/03/2026 a 31/03/2026"),
              std::string::npos) << r.err;
    EXPECT_FALSE(exists(drive_.host("C:\\ZQ\\mar.csv")));
  }
  // The report never changed HON.DTA.
  EXPECT_EQ(read_file(drive_.host("C:\\ZQ\\DTA\\HON.DTA")), hon_bytes_);
}

}  // namespace
}  // namespace zq::test
