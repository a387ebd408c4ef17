// Answers that the central would never write, put into the server's TX/
// folder while the terminal waits: lines far too long, letters where
// digits belong, NUL bytes, a lone CR, no line end at the end, each line
// still carrying the request's provider, beneficiary and a requested code.
// The terminal gives a defined result: the grid shows what the lines hold,
// nothing crashes, the script ends with status 0, and what it records in
// HON.DTA are whole records built from the lines. (Garbage that does not
// carry the request's codes is not this request's answer: see
// faults_foreign_answer_test.cpp.)
#include <gtest/gtest.h>

#include <cstdint>

#include "faults_case.h"
#include "zq/text_code.h"

namespace zq::test::faults {
namespace {

constexpr int kPauseMs = 30;

// Deterministic bytes from the whole range but CR and LF, so that the
// test decides where the lines end.
[[maybe_unused]] std::string binary_bytes(std::size_t n, std::uint32_t seed) {
  std::string out;
  while (out.size() < n) {
    seed = seed * 1664525u + 1013904223u;
    const char c = static_cast<char>(seed >> 24);
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

const std::string kHemogramaLine = request_line(kHemograma, "HEMOGRAMA COMPLETO");
const std::string kConsultaLine = request_line(kConsulta, "CONSULTA EM CONSULTORIO");

std::string with_status(std::string line, const std::string& status) {
  return line.replace(134, 20, pad(status, 20));
}

// The grid line of an answer line as the transcript shows it (UTF-8, no
// trailing spaces), for the lines of these cases, whose reasons hold no
// double space.
std::string shown(const std::string& reason_or_authorized, const std::string& code,
                  const std::string& description) {
  std::string line = reason_or_authorized + " " + code + " " + pad(to_cp1252(description), 50);
  line.resize(std::min<std::size_t>(line.size(), 80));
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return to_utf8(line);
}

// UTF-8 characters in `s` (each Windows-1252 byte became one).
std::size_t characters(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

struct GarbageCase {
  const char* name;
  std::string answer;
  bool any_authorized;
  // The result grid exactly, or empty when only its shape is checked.
  std::vector<std::string> grid;
  int grid_count;
  const char* log_text;  // a line ZQ.LOG must hold ("" for none)
};

// Test names show the case by its name only.
void PrintTo(const GarbageCase& c, std::ostream* os) { *os << c.name; }

std::vector<GarbageCase> authorization_cases() {
  std::vector<GarbageCase> cases;
  {
    std::string answer = with_status(kHemogramaLine, "CARENCIA") + std::string(100000, 'X') + "\r\n" +
                         kConsultaLine + std::string(50000, ' ') + "\r\n";
    cases.push_back({"LinesFarTooLong", answer, true,
                     {shown("CARENCIA", kHemograma, "HEMOGRAMA COMPLETO"),
                      shown("AUTORIZADO", kConsulta, "CONSULTA EM CONSULTORIO")},
                     2, "line 1 is longer than 154"});
  }
  {
    // Letters in the central's numbers and NUL bytes in the description:
    // the terminal carries the fields, it does not judge them.
    std::string letters = kConsultaLine;
    letters.replace(68, 26, std::string(26, 'Q'));
    std::string nul_in_description = with_status(kHemogramaLine, "CARENCIA");
    nul_in_description[12] = '\0';
    std::string nul_description = "HEMOGRAMA COMPLETO";
    nul_description[4] = '\0';
    cases.push_back({"LettersAndNulBytesInTheFields",
                     letters + "\r\n" + nul_in_description + "\r\n", true,
                     {shown("CARENCIA", kHemograma, nul_description),
                      shown("AUTORIZADO", kConsulta, "CONSULTA EM CONSULTORIO")},
                     2, ""});
  }
  {
    // A lone CR is an ordinary byte: the two lines it seems to separate are
    // one line, cut after its 154th character; the second never counts.
    std::string answer = with_status(kHemogramaLine, "CARENCIA") + "\r" + kConsultaLine + "\r\n";
    cases.push_back({"LoneCarriageReturn", answer, false,
                     {shown("CARENCIA", kHemograma, "HEMOGRAMA COMPLETO")}, 1,
                     "line 1 is longer than 154"});
  }
  {
    // The last line has no line end and its trailing spaces dropped.
    std::string last = with_status(kConsultaLine, "GLOSA");
    last.erase(last.find_last_not_of(' ') + 1);
    cases.push_back({"NoLineEndAtTheEnd", kHemogramaLine + "\r\n" + last, true,
                     {shown("AUTORIZADO", kHemograma, "HEMOGRAMA COMPLETO"),
                      shown("GLOSA", kConsulta, "CONSULTA EM CONSULTORIO")},
                     2, ""});
  }
  {
    // Only a CR at the very end: it ends the last line.
    cases.push_back({"EndsWithALoneCarriageReturn", with_status(kHemogramaLine, "NEGADO") + "\r",
                     false, {shown("NEGADO", kHemograma, "HEMOGRAMA COMPLETO")}, 1, ""});
  }
  return cases;
}

// Provider, beneficiary, the two procedures, "A"; then what follows the
// result grid, back to the grid, out.
std::string authorization_script(bool any_authorized) {
  std::string s = "GET-MEDICO provider_code=" + kProvider + "\nGET-CPF entered_cpf=" + kCpf + "\n";
  for (const std::string& code : {kHemograma, kConsulta})
    s += "GET-TIPO event=5 search_type=1 search_text=" + code + "\nGET-VETOR pick=1\nROT-INC\n";
  s += "GET-TIPO event=A\n";
  s += any_authorized ? "ROT-CONFIRMA event=X\n" : "MENSAGEM\n";
  return s + "GET-TIPO event=X\nGET-CPF event=X\nGET-MEDICO event=Z\n";
}

// Waits until the terminal's `kind` exchange has reached the central (which
// leaves it unanswered by rule) and puts `answer` in its place.
void answer_by_hand(const LocalCentral& central, BackgroundTerminal& terminal,
                    const std::string& kind, const std::string& answer) {
  wait_for_unanswered(central, terminal, kind);
  place_answer(central, "0012." + kind, answer);
}

class GarbageAnswer : public ::testing::TestWithParam<GarbageCase> {};

TEST_P(GarbageAnswer, ResultGridShowsWhatTheLinesHold) {
  const GarbageCase& c = GetParam();
  LocalCentral central;
  central.write_rules(R"({"default": {"action": "authorize"}, "never_answer": ["REQ"]})");
  FaultDrive drive(central, kPauseMs);

  BackgroundTerminal terminal(drive, authorization_script(c.any_authorized),
                              {{"ZQ_SCREEN_MAX_PAUSES", "400"}});
  answer_by_hand(central, terminal, "REQ", c.answer);
  const RunResult& r = terminal.result();
  ASSERT_EQ(r.exit_status, 0) << r.err;

  const auto all = transcript(drive);
  const nlohmann::json grid = result_grid(all);
  ASSERT_TRUE(grid.contains("grid")) << "no result grid";
  const auto lines = strings(grid["grid"]);
  char count[4];
  std::snprintf(count, sizeof count, "%03d", c.grid_count);
  EXPECT_EQ(grid["grid_count"], count);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.grid_count));
  if (!c.grid.empty()) {
    EXPECT_EQ(lines, c.grid);
  }
  int authorized = 0;
  for (const std::string& line : lines) {
    EXPECT_LE(characters(line), 80u) << line;
    authorized += line.rfind("AUTORIZADO ", 0) == 0;
  }
  EXPECT_EQ(authorized > 0, c.any_authorized);
  EXPECT_EQ(messages(all), c.any_authorized ? std::vector<std::string>{}
                                            : std::vector<std::string>{kNothingAuthorized});
  // The answer was taken in and deleted.
  EXPECT_EQ(folder_names(drive.host("C:\\ZQ\\RX")), std::vector<std::string>{});
  if (*c.log_text) {
    EXPECT_NE(read_file(drive.prg("ZQ.LOG")).find(c.log_text), std::string::npos)
        << read_file(drive.prg("ZQ.LOG"));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, GarbageAnswer, ::testing::ValuesIn(authorization_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A confirmation answer of garbage after a normal authorization: the lines
// with a blank status or "ERRO SISTEMA CENTRAL" are recorded, field by
// field, as whole 147-character records; the others are passed over.
TEST(GarbageAnswerFaults, ConfirmationAnswerOfGarbageRecordsWholeRecords) {
  LocalCentral central;
  central.write_rules(R"({"default": {"action": "authorize"}, "never_answer": ["AUT"]})");
  FaultDrive drive(central, kPauseMs);

  // Every line is HEMOGRAMA for MARIA of 0012 (a confirmation answer that
  // carries anything else is not this confirmation's); the flag tells the
  // records apart.
  std::string letters = kHemogramaLine;  // recorded: the fields as they stand
  letters.replace(68, 26, "NUMERO1NUMERO02NUMERO3XXXX");
  std::string nul_description = kHemogramaLine;  // recorded, NUL and all
  nul_description[20] = '\0';
  nul_description.replace(63, 1, "7");  // another flag: another prime key
  std::string erro = with_status(kHemogramaLine, "ERRO SISTEMA CENTRAL");
  erro.replace(63, 1, "8");
  std::string cut = kHemogramaLine;  // short, no line end: blank status
  cut.replace(63, 1, "9");
  cut.erase(cut.find_last_not_of(' ') + 1);
  const std::vector<std::string> recorded_lines = {letters, nul_description, erro, cut};
  std::string answer = letters + std::string(3000, '9') + "\r\n" +     // cut at 154
                       nul_description + "\r\n" +                       //
                       with_status(kHemogramaLine, "CARENCIA") + "\n" +  // a reason: passed over
                       erro + "\r\n" +                                  //
                       cut;                                              // no line end

  const std::string script = "GET-MEDICO provider_code=" + kProvider + "\nGET-CPF entered_cpf=" +
                             kCpf + "\n" + "GET-TIPO event=5 search_type=1 search_text=" +
                             kHemograma + "\nGET-VETOR pick=1\nROT-INC\n" +
                             "GET-TIPO event=A\nROT-CONFIRMA\nMENSAGEM\nMENSAGEM\n"
                             "GET-CPF event=X\nGET-MEDICO event=Z\n";
  BackgroundTerminal terminal(drive, script, {{"ZQ_SCREEN_MAX_PAUSES", "400"}});
  answer_by_hand(central, terminal, "AUT", answer);
  const RunResult& r = terminal.result();
  ASSERT_EQ(r.exit_status, 0) << r.err;

  const auto all = transcript(drive);
  EXPECT_EQ(messages(all), (std::vector<std::string>{"Erro ao gravar procedimento: 00040301",
                                                     kManualGuide}));
  const auto hon = hon_records(drive);
  ASSERT_EQ(hon.size(), recorded_lines.size());
  using R = confirmed_procedure;
  std::vector<std::string> expected;
  for (const std::string& l : recorded_lines) {
    const std::string line = pad(l, 154);
    const bool is_erro = line.substr(134, 20) == "ERRO SISTEMA CENTRAL";
    expected.push_back(today() + line.substr(58, 5) + line.substr(64, 4) + line.substr(0, 8) +
                       line.substr(63, 1) + line.substr(68, 7) + line.substr(75, 8) +
                       line.substr(83, 6) + "     " + line.substr(8, 50) + line.substr(94, 40) +
                       (is_erro ? "ERRO " : "     "));
  }
  std::sort(expected.begin(), expected.end());  // prime-key order (1-26)
  for (std::size_t i = 0; i < hon.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hon[i].size(), sizeof(R));
    EXPECT_EQ(hon_field(hon[i], &R::run_date), today());
    EXPECT_EQ(hon_field(hon[i], &R::filler), "     ");
    EXPECT_EQ(hon[i], expected[i]);
  }
  EXPECT_EQ(folder_names(drive.host("C:\\ZQ\\RX")), std::vector<std::string>{});
}

}  // namespace
}  // namespace zq::test::faults
