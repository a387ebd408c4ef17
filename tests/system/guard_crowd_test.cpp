// A bounded client crowd: while the server hangs (a stopped central
// accepts connections and says nothing, as one that trickles its bytes),
// the wait's cycles start no second client of the same exchange file; once
// the server answers again the one client brings the answer and the
// authorization completes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "faults_case.h"

namespace zq::test::faults {
namespace {

TEST(ClientCrowd, AHangingServerGetsOneClientPerExchangeFileAtATime) {
  LocalCentral central;
  FaultDrive drive(central, 20);
  central.write_rules(R"({"default": {"action": "authorize"}, "delay_ms": {"REQ": 1500, "AUT": 0}})");
  BackgroundTerminal terminal(drive, authorize_and_confirm_script(),
                              {{"ZQ_SCREEN_MAX_PAUSES", "100000"}});
  // The request is on the server once the wait has begun.
  ASSERT_TRUE(wait_until([&] { return occurrences(drive.transcript_path(), kWaiting) >= 2; }));
  ASSERT_EQ(::kill(static_cast<pid_t>(central.pid()), SIGSTOP), 0);
  const int starts_before = occurrences(drive.prg("ZQXCL.LOG"), "start: script");
  const int cycles_before = occurrences(drive.transcript_path(), "CONTA-TEMPO");
  int most = 0;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
       std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    most = std::max(most, clients_running(drive));
  const int starts = occurrences(drive.prg("ZQXCL.LOG"), "start: script") - starts_before;
  const int cycles = occurrences(drive.transcript_path(), "CONTA-TEMPO") - cycles_before;
  ::kill(static_cast<pid_t>(central.pid()), SIGCONT);

  EXPECT_GE(cycles, 50);  // the wait went on cycling
  EXPECT_EQ(most, 1);
  EXPECT_LE(starts, 1);
  const RunResult& r = terminal.result();
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(messages(transcript(drive)), std::vector<std::string>{kRecorded});
  EXPECT_EQ(hon_records(drive).size(), 2u);
}

}  // namespace
}  // namespace zq::test::faults
