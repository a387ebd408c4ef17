/*
 * Runs the command-line parser and the date helpers on literal inputs, without opening a file. Two
 * table-driven tests cover the parser, one for accepted arguments and one for refused ones, and a
 * third calls the date functions directly. The current date is passed in as a constant, so results
 * do not depend on the day the tests run.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include "dates.h"

namespace zq::report {
namespace {

// A day in the middle of a 28-day month, so the default billing period must differ from it at both
// ends: 20260201 to 20260228.
constexpr const char* kToday = "20260215";

TEST(CommandLine, RequestsFromTheirArguments) {
  // Holds the whole expected request, so fields an option should leave alone are checked as well.
  // For help and for open-ended histories, from and to are the all-zero and all-nine defaults.
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    std::string provider, from, to, beneficiary, cpf;
    Format format;
    std::string output;
  };
  // The periods cover a leap February (02/2024 ends on the 29th), a range that crosses a year end,
  // and a history with only its last day given.
  const std::vector<Case> cases = {
      {{"faturamento"}, Kind::billing, "", "20260201", "20260228", "", "", Format::text, ""},
      {{"faturamento", "--prestador=0012", "--mes=02/2024", "--formato=csv", "--saida=f.csv"},
       Kind::billing, "0012", "20240201", "20240229", "", "", Format::csv, "f.csv"},
      {{"faturamento", "--de=31/12/2025", "--ate=01/01/2026", "--formato=html"},
       Kind::billing, "", "20251231", "20260101", "", "", Format::html, ""},
      {{"faturamento", "--mes=12/2025", "--formato=pdf", "--saida=C:\\ZQ\\fat.pdf"},
       Kind::billing, "", "20251201", "20251231", "", "", Format::pdf, "C:\\ZQ\\fat.pdf"},
      {{"historico", "--cpf=123.456.789-09"},
       Kind::history, "", "00000000", "99999999", "", "12345678909", Format::text, ""},
      {{"histórico", "--beneficiario=00042", "--ate=31/01/2026"},
       Kind::history, "", "00000000", "20260131", "00042", "", Format::text, ""},
      {{"--ajuda"}, Kind::help, "", "00000000", "99999999", "", "", Format::text, ""},
  };
  for (const auto& c : cases) {
    const Parsed p = parse_command_line(c.args, kToday);
    // Labels a failure with the first option, or with the report name when there is none.
    const std::string what = c.args.size() > 1 ? c.args[1] : c.args[0];
    // Stops the test here, because after an error the request holds only defaults and the
    // comparisons below would add noise.
    ASSERT_EQ(p.error, "") << what;
    EXPECT_EQ(p.request.kind, c.kind) << what;
    EXPECT_EQ(p.request.provider, c.provider) << what;
    EXPECT_EQ(p.request.from, c.from) << what;
    EXPECT_EQ(p.request.to, c.to) << what;
    EXPECT_EQ(p.request.beneficiary_code, c.beneficiary) << what;
    EXPECT_EQ(p.request.cpf, c.cpf) << what;
    EXPECT_EQ(p.request.format, c.format) << what;
    EXPECT_EQ(p.request.output, c.output) << what;
  }
}

TEST(CommandLine, BadArgumentsSayWhatIsWrong) {
  // Only a fragment of the message is stored, so the wording around it can change without breaking
  // the test.
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Each entry has one mistake, so the fragment shows which check answered. Some pairs probe both
  // sides of a rule: a history with no identifier and one with two.
  const std::vector<Case> cases = {
      {{}, "Informe o relatório"},
      {{"faturas"}, "Relatório desconhecido"},
      {{"faturamento", "--prestador=12"}, "Código de prestador inválido: \"12\""},
      {{"faturamento", "--prestador=00A2"}, "Código de prestador inválido"},
      {{"faturamento", "--mes=13/2026"}, "Mês inválido"},
      {{"faturamento", "--mes=2026-01"}, "Mês inválido"},
      {{"faturamento", "--de=30/02/2026", "--ate=01/03/2026"}, "Data inválida: \"30/02/2026\""},
      {{"faturamento", "--de=2026-01-01", "--ate=31/01/2026"}, "Data inválida"},
      {{"faturamento", "--de=01/01/2026"}, "--de e --ate"},
      {{"faturamento", "--de=02/01/2026", "--ate=01/01/2026"}, "posterior"},
      {{"faturamento", "--mes=01/2026", "--de=01/01/2026", "--ate=02/01/2026"}, "--mes ou --de/--ate"},
      {{"faturamento", "--formato=xls"}, "Formato desconhecido"},
      {{"faturamento", "--formato=pdf"}, "pede um arquivo"},
      {{"faturamento", "--cpf=12345678909"}, "Opção desconhecida"},
      {{"faturamento", "0012"}, "Argumento inválido"},
      {{"historico"}, "Informe o beneficiário"},
      {{"historico", "--cpf=12345678909", "--beneficiario=00042"}, "um dos dois"},
      {{"historico", "--cpf=1234567890"}, "CPF inválido"},
      {{"historico", "--beneficiario=42"}, "Código de beneficiário inválido"},
      {{"historico", "--prestador=0012", "--cpf=12345678909"}, "Opção desconhecida"},
  };
  for (const auto& c : cases) {
    const Parsed p = parse_command_line(c.args, kToday);
    // The first case has no arguments, and back() on an empty vector is undefined, hence the
    // "(none)" label.
    EXPECT_NE(p.error.find(c.says), std::string::npos)
        << (c.args.empty() ? "(none)" : c.args.back()) << ": " << p.error;
  }
}

// Covers leap and non-leap February, a 30-day month, the step from January back to December of the
// year before, and text that show_date must hand back unchanged.
TEST(Dates, CalendarAndMonths) {
  EXPECT_EQ(parse_date("29/02/2024").value_or("-"), "20240229");
  EXPECT_FALSE(parse_date("29/02/2025"));
  EXPECT_FALSE(parse_date("31/04/2026"));
  EXPECT_FALSE(parse_date("1/1/2026"));
  EXPECT_EQ(month_of("20260115").to, "20260131");
  EXPECT_EQ(previous_month("20260115"), "20251201");
  EXPECT_EQ(show_date("20260131"), "31/01/2026");
  EXPECT_EQ(show_date("2026013X"), "2026013X");
}

}  // namespace
}  // namespace zq::report
