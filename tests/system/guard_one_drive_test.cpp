// One terminal per drive: a second terminal started on a drive where one
// runs says "Terminal já em uso neste computador" and ends with status 2,
// touching nothing, while the first goes on with its authorization
// undisturbed; a terminal that is killed leaves the drive free.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "faults_case.h"

namespace zq::test::faults {
namespace {

constexpr const char* kInUse = "Terminal já em uso neste computador";

// Another terminal on the same drive, with its own script and transcript.
RunResult second_terminal(const TestDrive& drive, const std::string& script,
                          const std::string& transcript_path) {
  const std::string script_path = drive.root() + "/second-script.txt";
  write_file(script_path, script);
  return run_program(stage_dir() + "/ZQAUT", {},
                     {{"ZQ_DRIVE_C", drive.root()},
                      {"ZQ_SCREEN", "script:" + script_path},
                      {"ZQ_SCREEN_LOG", transcript_path}},
                     "", 60);
}

TEST(OneDrive, ASecondTerminalIsRefusedAndTheFirstGoesOnUndisturbed) {
  LocalCentral central;
  FaultDrive drive(central, 20);
  // The central answers late: the first terminal waits for its answer.
  central.write_rules(R"({"default": {"action": "authorize"}, "delay_ms": {"REQ": 4000, "AUT": 0}})");
  BackgroundTerminal first(drive, authorize_and_confirm_script(),
                           {{"ZQ_SCREEN_MAX_PAUSES", "100000"}});
  ASSERT_TRUE(wait_until([&] { return occurrences(drive.transcript_path(), kWaiting) >= 3; }));

  const std::string settings_before = read_file(drive.prg("ZQAUT.DTA"));
  const std::string request_before = read_file(drive.host("C:\\ZQ\\TX\\0012.REQ"));
  const std::string second_log = drive.root() + "/second-transcript.jsonl";
  const RunResult second = second_terminal(drive, "MENSAGEM\n", second_log);
  EXPECT_EQ(second.exit_status, 2) << second.err;
  EXPECT_EQ(occurrences(second_log, kInUse), 1) << read_file(second_log);
  EXPECT_EQ(occurrences(second_log, "GET-MEDICO"), 0);
  EXPECT_EQ(read_file(drive.prg("ZQAUT.DTA")), settings_before);
  EXPECT_EQ(read_file(drive.host("C:\\ZQ\\TX\\0012.REQ")), request_before);
  EXPECT_FALSE(first.ended());

  // The first completes its authorization and confirmation as if alone.
  const RunResult& r = first.result();
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(messages(transcript(drive)), std::vector<std::string>{kRecorded});
  EXPECT_EQ(hon_records(drive).size(), 2u);

  // Once it has ended the drive is free again.
  const RunResult third = second_terminal(drive, "GET-MEDICO event=Z\n", second_log);
  EXPECT_EQ(third.exit_status, 0) << third.err;
}

TEST(OneDrive, AKilledTerminalLeavesTheDriveFree) {
  LocalCentral central;
  FaultDrive drive(central, 20);
  central.write_rules(R"({"default": {"action": "authorize"}, "never_answer": true})");
  const std::string script = drive.root() + "/killed-script.txt";
  write_file(script, authorize_and_confirm_script());
  const std::string program = stage_dir() + "/ZQAUT";
  const std::string root = drive.root();
  const std::string log = drive.transcript_path();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("ZQ_DRIVE_C", root.c_str(), 1);
    ::setenv("ZQ_SCREEN", ("script:" + script).c_str(), 1);
    ::setenv("ZQ_SCREEN_LOG", log.c_str(), 1);
    ::setenv("ZQ_SCREEN_MAX_PAUSES", "100000", 1);
    ::execl(program.c_str(), program.c_str(), nullptr);
    ::_exit(127);
  }
  ASSERT_TRUE(wait_until([&] { return occurrences(log, kWaiting) >= 2; }));
  const RunResult refused = second_terminal(drive, "MENSAGEM\n", root + "/second.jsonl");
  EXPECT_EQ(refused.exit_status, 2);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  const RunResult after = second_terminal(drive, "GET-MEDICO event=Z\n", root + "/after.jsonl");
  EXPECT_EQ(after.exit_status, 0) << after.err;
}

}  // namespace
}  // namespace zq::test::faults
