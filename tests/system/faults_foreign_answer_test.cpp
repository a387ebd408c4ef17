// Answers that do not answer the request under way: another provider's,
// another beneficiary's, one with a procedure that was not requested (an
// answer left on the server for an earlier request of the same provider),
// bytes of no answer at all, and a copy of an answer already taken in.
// Each is set aside for the administrator (kept whole in C:\ZQ\RX\OLD\),
// logged and noticed; the wait goes on and the right answer is then taken.
#include <gtest/gtest.h>

#include "faults_case.h"

namespace zq::test::faults {
namespace {

// Cycles longer than one client run, so that two fetches do not overlap and
// bring the same answer twice.
constexpr int kPauseMs = 200;
constexpr const char* kSetAside = "Resposta que não corresponde à solicitação guardada para o administrador";

std::string with(std::string line, std::size_t at, const std::string& text) {
  return line.replace(at, text.size(), text);
}

const std::string kRightAnswer = request_line(kHemograma, "HEMOGRAMA COMPLETO") + "\r\n" +
                                 request_line(kConsulta, "CONSULTA EM CONSULTORIO") + "\r\n";

struct ForeignCase {
  const char* name;
  std::string answer;
  const char* why;  // in the log line
};
void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

std::vector<ForeignCase> foreign_cases() {
  const std::string hemograma = request_line(kHemograma, "HEMOGRAMA COMPLETO");
  std::string binary;
  for (unsigned i = 0; i < 400; ++i) binary += static_cast<char>((i * 37 + 11) % 256 == '\n' ? 'x' : (i * 37 + 11) % 256);
  return {
      {"OtherProvider", with(hemograma, 64, "0034") + "\r\n", "answers another provider"},
      {"OtherBeneficiary", with(hemograma, 58, "00077") + "\r\n", "answers another beneficiary"},
      // Left on the server for an earlier request of 0012: HEMOGRAMA and
      // an ELETROCARDIOGRAMA that this request does not ask for.
      {"CodeNotRequested",
       hemograma + "\r\n" + request_line("20101015", "ELETROCARDIOGRAMA") + "\r\n",
       "answers procedures that were not requested"},
      {"BytesOfNoAnswer", binary + "\r\n", "answers another provider"},
  };
}

class ForeignAnswer : public ::testing::TestWithParam<ForeignCase> {};

// The answers set aside, by content.
std::vector<std::string> set_aside(const FaultDrive& drive) {
  std::vector<std::string> out;
  for (const std::string& name : folder_names(drive.host("C:\\ZQ\\RX\\OLD")))
    out.push_back(read_file(drive.host("C:\\ZQ\\RX\\OLD\\" + name)));
  return out;
}

TEST_P(ForeignAnswer, IsSetAsideAndTheWaitGoesOnToTheRightAnswer) {
  const ForeignCase& c = GetParam();
  LocalCentral central;
  central.write_rules(R"({"default": {"action": "authorize"}, "never_answer": ["REQ"]})");
  FaultDrive drive(central, kPauseMs);
  BackgroundTerminal terminal(drive, authorize_and_confirm_script(), {{"ZQ_SCREEN_MAX_PAUSES", "600"}});
  wait_for_unanswered(central, terminal, "REQ");
  place_answer(central, "0012.REQ", c.answer);
  ASSERT_TRUE(wait_until([&] { return !set_aside(drive).empty() || terminal.ended(); }))
      << read_file(drive.prg("ZQ.LOG"));
  ASSERT_FALSE(terminal.ended()) << terminal.result().err;
  place_answer(central, "0012.REQ", kRightAnswer);

  const RunResult& r = terminal.result();
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto all = transcript(drive);
  EXPECT_EQ(strings(result_grid(all)["grid"]),
            (std::vector<std::string>{"AUTORIZADO 00040301 HEMOGRAMA COMPLETO",
                                      "AUTORIZADO 10101012 CONSULTA EM CONSULTORIO"}));
  EXPECT_EQ(collapsed_notices(all), (std::vector<std::string>{kSending, kWaiting, kSetAside, kWaiting,
                                                              kDone, kConfirming, kWaitingConfirmation}));
  EXPECT_EQ(messages(all), std::vector<std::string>{kRecorded});
  EXPECT_EQ(hon_records(drive).size(), 2u);
  // Kept whole, and the log says why.
  EXPECT_EQ(set_aside(drive), std::vector<std::string>{c.answer});
  const std::string log = read_file(drive.prg("ZQ.LOG"));
  EXPECT_NE(log.find(std::string("0012.REQ ") + c.why), std::string::npos) << log;
  EXPECT_NE(log.find("set aside for the administrator as C:\\ZQ\\RX\\OLD\\0012.REQ."), std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Faults, ForeignAnswer, ::testing::ValuesIn(foreign_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A confirmation answer of another provider while the confirmation waits.
TEST(ForeignAnswerFaults, ConfirmationAnswerOfAnotherProviderIsSetAside) {
  LocalCentral central;
  central.write_rules(R"({"default": {"action": "authorize"}, "never_answer": ["AUT"]})");
  FaultDrive drive(central, kPauseMs);
  BackgroundTerminal terminal(drive, authorize_and_confirm_script(), {{"ZQ_SCREEN_MAX_PAUSES", "600"}});
  wait_for_unanswered(central, terminal, "AUT");
  const std::string foreign = with(request_line(kHemograma, "HEMOGRAMA COMPLETO"), 64, "0034") + "\r\n";
  place_answer(central, "0012.AUT", foreign);
  ASSERT_TRUE(wait_until([&] { return !set_aside(drive).empty() || terminal.ended(); }));
  place_answer(central, "0012.AUT", kRightAnswer);
  const RunResult& r = terminal.result();
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(messages(transcript(drive)), std::vector<std::string>{kRecorded});
  const auto hon = hon_records(drive);
  ASSERT_EQ(hon.size(), 2u);
  for (const auto& h : hon) EXPECT_EQ(hon_field(h, &confirmed_procedure::provider_code), kProvider);
  EXPECT_EQ(set_aside(drive), std::vector<std::string>{foreign});
}

// The same answer fetched a second time (its remove on the server was cut)
// for the provider's next, identical request: a copy of the answer already
// taken in, set aside; the central's new answer is then taken.
TEST(ForeignAnswerFaults, CopyOfTheAnswerAlreadyTakenIsSetAside) {
  LocalCentral central;
  central.write_rules(R"({"default": {"action": "authorize"}, "never_answer": ["REQ"]})");
  // (A late copy that a second fetch of the first run brought into the
  // inbox would be set aside at the next exchange's start, as an answer
  // left from an earlier exchange.)
  FaultDrive drive(central, kPauseMs);
  const std::string script = "GET-MEDICO provider_code=" + kProvider + "\nGET-CPF entered_cpf=" + kCpf +
                             "\nGET-TIPO event=5 search_type=1 search_text=" + kHemograma +
                             "\nGET-VETOR pick=1\nROT-INC\nGET-TIPO event=A\nROT-CONFIRMA event=X\n"
                             "GET-TIPO event=X\nGET-CPF event=X\nGET-MEDICO event=Z\n";
  const std::string first = with(request_line(kHemograma, "HEMOGRAMA COMPLETO"), 68, "1111111") + "\r\n";
  {
    BackgroundTerminal terminal(drive, script, {{"ZQ_SCREEN_MAX_PAUSES", "600"}});
    wait_for_unanswered(central, terminal, "REQ");
    place_answer(central, "0012.REQ", first);
    ASSERT_EQ(terminal.result().exit_status, 0) << terminal.result().err;
  }
  ASSERT_TRUE(set_aside(drive).empty());
  // The client of the first run's last cycle ends before the second run
  // begins: one still running could fetch the answer placed for the second
  // run before that run's exchange starts.
  ASSERT_TRUE(wait_until([&] { return no_client_running(drive); }));
  const std::string second = with(request_line(kHemograma, "HEMOGRAMA COMPLETO"), 68, "2222222") + "\r\n";
  BackgroundTerminal terminal(drive, script, {{"ZQ_SCREEN_MAX_PAUSES", "600"}});
  wait_for_unanswered(central, terminal, "REQ");
  place_answer(central, "0012.REQ", first);
  ASSERT_TRUE(wait_until([&] { return !set_aside(drive).empty() || terminal.ended(); }));
  place_answer(central, "0012.REQ", second);
  ASSERT_EQ(terminal.result().exit_status, 0) << terminal.result().err;
  EXPECT_EQ(set_aside(drive), std::vector<std::string>{first});
  EXPECT_NE(read_file(drive.prg("ZQ.LOG")).find("is a copy of an answer already taken in"), std::string::npos)
      << read_file(drive.prg("ZQ.LOG"));
}

}  // namespace
}  // namespace zq::test::faults
