// The script front-end's ways of ending a run that does not go as the
// script says: status 3 and one line on standard error.
#include <gtest/gtest.h>

#include "test_drive.h"

namespace zq::screen {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the probe program as a child process, because the endings under test terminate the process
// they happen in.
class ScriptEnd : public ::testing::Test {
 protected:
  Outcome probe(const std::string& script, std::vector<std::string> steps,
                std::map<std::string, std::string> env = {}) {
    const std::string path = drive.root() + "/script.txt";
    zq::test::write_file(path, script);
    // try_emplace keeps a value the test has given, so a test can replace ZQ_SCREEN or the others.
    env.try_emplace("ZQ_DRIVE_C", drive.root());
    env.try_emplace("ZQ_SCREEN", "script:" + path);
    env.try_emplace("ZQ_SCREEN_LOG", drive.transcript_path());
    // Starts the terminal's set ahead of the test's own steps, which also makes the front-end read
    // the script.
    steps.insert(steps.begin(), "N:C:\\ZQ\\PRG\\ZQAUT");
    const auto r = zq::test::run_program(ZQSCREEN_PROBE, steps, env, "", 30);
    return {r.exit_status, r.out, r.err};
  }
  static void expect_failure(const Outcome& o, const std::string& part) {
    EXPECT_EQ(o.status, 3);
    EXPECT_NE(o.err.find(part), std::string::npos) << o.err;
    // The first newline being the last character proves that there is exactly one line.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
  }
  zq::test::TestDrive drive{1};
};

// The good case: display procedures and pauses between the prompts use up no line, and the run
// ends with 0 and an empty standard error.
TEST_F(ScriptEnd, ScriptFollowedToTheEnd) {
  const auto o = probe("GET-MEDICO provider_code=0012\nGET-CPF event=X\n",
                       {"C:PUT-AVISO", "C:GET-MEDICO", "C:CONTA-TEMPO", "C:GET-CPF", "P:provider_code"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("C:GET-CPF 0\nprovider_code=0012\n"), std::string::npos) << o.out;
  // The four C: steps; the start and the P: step leave no entry.
  EXPECT_EQ(drive.transcript().size(), 4u);
}

// The second prompt meets a line for another one. It must fail at once instead of searching the
// script for a line that fits.
TEST_F(ScriptEnd, OtherPromptThanTheScriptNames) {
  const auto o = probe("GET-MEDICO provider_code=0012\nGET-TIPO\n", {"C:GET-MEDICO", "C:GET-CPF"});
  expect_failure(o, "line 2: the program runs GET-CPF but the script line names GET-TIPO");
  EXPECT_EQ(drive.transcript().size(), 1u);  // the failed prompt is not recorded
}

// One line, two prompts: the second finds the script used up.
TEST_F(ScriptEnd, NoLineLeft) {
  expect_failure(probe("GET-MEDICO\n", {"C:GET-MEDICO", "C:MENSAGEM"}),
                 "runs MENSAGEM but the script has no line left");
}

TEST_F(ScriptEnd, LinesLeftWhenTheProgramEnds) {
  expect_failure(probe("GET-MEDICO\n\n# done?\nGET-CPF\nGET-TIPO\n", {"C:GET-MEDICO"}),
                 "ended with 2 script line(s) left, from line 4 (GET-CPF)");
}

// Checks both sides of the limit with a limit of 3.
TEST_F(ScriptEnd, PausesWithoutAPrompt) {
  const std::map<std::string, std::string> three = {{"ZQ_SCREEN_MAX_PAUSES", "3"}};
  // Three in a row are allowed, and a prompt starts the count again.
  const auto ok = probe("MENSAGEM\n",
                        {"C:CONTA-TEMPO", "C:CONTA-TEMPO", "C:CONTA-TEMPO", "C:MENSAGEM",
                         "C:CONTA-TEMPO", "C:PUT-AVISO", "C:CONTA-TEMPO", "C:CONTA-TEMPO"},
                        three);
  // Three pauses follow the prompt as well. PUT-AVISO between them does not restart the count;
  // otherwise this run would not reach the limit exactly.
  EXPECT_EQ(ok.status, 0) << ok.err;
  // The library's pauses count too.
  const auto o = probe("", {"C:CONTA-TEMPO", "C:CONTA-TEMPO", "S:C:\\ZQ\\PRG\\ZQXFR",
                            "C:CONTA-TEMPO", "C:CONTA-TEMPO"},
                       three);
  // Two pauses under the terminal's set and one under the library's use up the limit, and the
  // fourth fails.
  expect_failure(o, "3 CONTA-TEMPO pauses in a row without a prompt");
  // The text from the last start on must begin with one successful pause, so the failure came at
  // the fourth and not already at the third.
  EXPECT_EQ(o.out.find("S:C:\\ZQ\\PRG\\ZQXFR 0\nC:CONTA-TEMPO 0\n"), o.out.rfind("S:")) << o.out;
}

TEST_F(ScriptEnd, BadScriptOrSetting) {
  expect_failure(probe("GET-MEDICO\nGET-CPF cpf=1\n", {"C:GET-MEDICO"}),
                 "script.txt line 2: \"cpf\" is no field of the data block");
  expect_failure(probe("", {}, {{"ZQ_SCREEN_MAX_PAUSES", "many"}}), "ZQ_SCREEN_MAX_PAUSES");
  expect_failure(probe("", {}, {{"ZQ_SCREEN", "script:/nonexistent/script.txt"}}),
                 "/nonexistent/script.txt: the script cannot be read");
}

// The number is valid for the parser and is refused only when GET-VETOR runs with two results in
// the block.
TEST_F(ScriptEnd, PickBeyondTheResults) {
  expect_failure(probe("GET-VETOR pick=3\n", {"F:result_count=002", "C:GET-VETOR"}),
                 "line 1: pick=3 but GET-VETOR shows 2 results");
}

}  // namespace
}  // namespace zq::screen
