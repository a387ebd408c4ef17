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
  // The wait goes on cycling: twenty cycles while the server hangs (well
  // within the hanging client's 15 s, even under the sanitizers on two busy
  // cores), the clients sampled all along.
  int most = 0;
  const bool cycled = wait_until(
      [&] {
        most = std::max(most, clients_running(drive));
        return occurrences(drive.transcript_path(), "CONTA-TEMPO") - cycles_before >= 20;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(50));
  const int starts = occurrences(drive.prg("ZQXCL.LOG"), "start: script") - starts_before;
  ::kill(static_cast<pid_t>(central.pid()), SIGCONT);

  EXPECT_TRUE(cycled);
  EXPECT_EQ(most, 1);
  EXPECT_LE(starts, 1);
  const RunResult& r = terminal.result();
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(messages(transcript(drive)), std::vector<std::string>{kRecorded});
  EXPECT_EQ(hon_records(drive).size(), 2u);
}

}  // namespace
}  // namespace zq::test::faults
