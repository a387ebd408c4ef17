// Confirmation answers that do not bring back every line sent, and one that
// the terminal was stopped in the middle of recording.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "faults_case.h"

namespace zq::test::faults {
namespace {

constexpr int kPauseMs = 30;

struct ShortCase {
  const char* name;
  std::string answer;
  std::size_t recorded;
};
void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ShortConfirmationAnswer : public ::testing::TestWithParam<ShortCase> {};

// Only what came back counts: an empty answer to the confirmation of two
// procedures, or one that lacks a line, ends with the manual-guide message.
TEST_P(ShortConfirmationAnswer, EndsWithTheManualGuideMessage) {
  const ShortCase& c = GetParam();
  LocalCentral central;
  central.write_rules(R"({"default": {"action": "authorize"}, "never_answer": ["AUT"]})");
  FaultDrive drive(central, kPauseMs);
  BackgroundTerminal terminal(drive, authorize_and_confirm_script(), {{"ZQ_SCREEN_MAX_PAUSES", "600"}});
  wait_for_unanswered(central, terminal, "AUT");
  place_answer(central, "0012.AUT", c.answer);
  const RunResult& r = terminal.result();
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(messages(transcript(drive)), std::vector<std::string>{kManualGuide});
  EXPECT_EQ(hon_records(drive).size(), c.recorded);
  EXPECT_NE(read_file(drive.prg("ZQ.LOG")).find("procedure 10101012 of the confirmation has no line"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ShortConfirmationAnswer,
    ::testing::Values(ShortCase{"Empty", "", 0},
                      ShortCase{"OneLineOfTwo", request_line(kHemograma, "HEMOGRAMA COMPLETO") + "\r\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The terminal was stopped while it recorded a confirmation answer of 100
// procedures: the first is in HON.DTA, the answer is still in the inbox.
// The next start records the other 99 before anything else (the first is
// not written twice) and sets the answer aside.
TEST(ConfirmationAnswerFaults, AnswerLeftHalfRecordedIsRecordedAtTheNextStart) {
  LocalCentral central;
  FaultDrive drive(central, kPauseMs);
  std::string answer;
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) {
    std::string line = request_line(std::to_string(30000000 + i), "PROCEDIMENTO " + std::to_string(i));
    line.replace(68, 21, "0000123" + today() + "101500");
    lines.push_back(line);
    answer += line + "\r\n";
  }
  write_file(drive.host("C:\\ZQ\\RX\\0012.AUT"), answer);
  const std::string& first = lines[0];
  const std::string first_record = today() + first.substr(58, 5) + first.substr(64, 4) + first.substr(0, 8) +
                                   first.substr(63, 1) + first.substr(68, 21) + "     " +
                                   first.substr(8, 50) + first.substr(94, 40) + "     ";
  write_keyed(drive.dta("HON.DTA"), layouts::confirmed, {first_record});

  const RunResult r = drive.run_terminal("GET-MEDICO event=Z\n");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto hon = hon_records(drive);
  ASSERT_EQ(hon.size(), 100u);
  EXPECT_EQ(hon[0], first_record);
  for (std::size_t i = 0; i < hon.size(); ++i) {
    EXPECT_EQ(hon_field(hon[i], &confirmed_procedure::procedure_code), lines[i].substr(0, 8));
    EXPECT_EQ(hon_field(hon[i], &confirmed_procedure::central_number_3), "101500");
  }
  EXPECT_FALSE(exists(drive.host("C:\\ZQ\\RX\\0012.AUT")));
  const auto aside = folder_names(drive.host("C:\\ZQ\\RX\\OLD"));
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(drive.host("C:\\ZQ\\RX\\OLD\\" + aside[0])), answer);
  EXPECT_NE(read_file(drive.prg("ZQ.LOG")).find("100 procedure(s) recorded at start-up"), std::string::npos)
      << read_file(drive.prg("ZQ.LOG"));
}

// The terminal is killed in the middle of recording a confirmation answer:
// the script front-end holds the message of its second line ("ERRO SISTEMA
// CENTRAL", shown before that line is recorded) and the test kills the
// terminal there. The next start records the rest before anything else.
TEST(ConfirmationAnswerFaults, KillInTheMiddleOfRecordingRecordsTheRestAtTheNextStart) {
  LocalCentral central;
  central.write_rules(R"({"default": {"action": "authorize"}, "never_answer": ["AUT"]})");
  FaultDrive drive(central, kPauseMs);
  std::string script = authorize_and_confirm_script();
  const std::string never = drive.root() + "/never";
  script.replace(script.find("ROT-CONFIRMA\nMENSAGEM\n"), 22, "ROT-CONFIRMA\nMENSAGEM after=" + never + "\n");
  BackgroundTerminal terminal(drive, script, {{"ZQ_SCREEN_MAX_PAUSES", "600"}});
  wait_for_unanswered(central, terminal, "AUT");
  std::string erro = request_line(kConsulta, "CONSULTA EM CONSULTORIO", "ERRO SISTEMA CENTRAL");
  std::string later = request_line(kHemograma, "HEMOGRAMA COMPLETO");
  later.replace(63, 1, "7");  // another flag: another record
  const std::string answer = request_line(kHemograma, "HEMOGRAMA COMPLETO") + "\r\n" + erro + "\r\n" +
                             later + "\r\n";
  place_answer(central, "0012.AUT", answer);
  // Held at the message: the answer is in the inbox and the wait is over.
  const std::string transcript_path = drive.transcript_path();
  ASSERT_TRUE(wait_until([&] {
    if (!exists(drive.host("C:\\ZQ\\RX\\0012.AUT"))) return false;
    const int n = occurrences(transcript_path, kWaitingConfirmation);
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * kPauseMs));
    return n == occurrences(transcript_path, kWaitingConfirmation);
  }));
  const long pid = std::stol("0" + read_file(drive.host("C:\\ZQ\\ZQ.LCK")));
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  (void)terminal.result();
  ASSERT_TRUE(exists(drive.host("C:\\ZQ\\RX\\0012.AUT")));
  EXPECT_LE(hon_records(drive).size(), 1u);

  const RunResult r = drive.run_terminal("GET-MEDICO event=Z\n");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto hon = hon_records(drive);
  ASSERT_EQ(hon.size(), 3u);
  int marked = 0;
  for (const auto& h : hon) marked += hon_field(h, &confirmed_procedure::error_mark) == "ERRO ";
  EXPECT_EQ(marked, 1);
  EXPECT_FALSE(exists(drive.host("C:\\ZQ\\RX\\0012.AUT")));
  EXPECT_EQ(folder_names(drive.host("C:\\ZQ\\RX\\OLD")).size(), 1u);
}

}  // namespace
}  // namespace zq::test::faults
