// Fifty terminals, each its own installation and provider, authorize and
// confirm at the same time against one central.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fleet.h"
#include "test_drive.h"
#include "zq/records.h"

namespace zq::test {
namespace {

TEST(Load, FiftyTerminalsEachGetTheirOwnAnswers) {
  LocalCentral central;
  const std::string base = fresh_folder("-fleet");
  const int count = 50;
  FleetResult fleet = run_fleet(central, base, count, /*pause_ms=*/1000, /*timeout_s=*/500);

  for (const TerminalRun& t : fleet.runs) {
    SCOPED_TRACE("terminal " + t.provider + " in " + t.drive);
    ASSERT_EQ(t.exit_status, 0) << t.err;
    const std::vector<std::string> records = confirmed_records(t.drive);
    // Every authorized procedure of this terminal, and nothing of another's.
    ASSERT_EQ(records.size(), kFleetCodes.size() - 1);
    for (const std::string& rec : records) {
      const auto& cp = *reinterpret_cast<const confirmed_procedure*>(rec.data());
      EXPECT_EQ(std::string_view(cp.provider_code, 4), t.provider);
      EXPECT_EQ(std::string_view(cp.beneficiary_code, 5), t.beneficiary_code);
      EXPECT_NE(std::string_view(cp.procedure_code, 8), kRefusedCode);
      EXPECT_EQ(std::string_view(cp.error_mark, 5), "     ");
    }
    // The refused line came back with its own reason in this terminal's grid.
    const std::string transcript = read_file(t.drive + "/transcript.jsonl");
    EXPECT_NE(transcript.find(kRefusedReason + " " + kRefusedCode), std::string::npos);
    EXPECT_NE(transcript.find("Procedimento(s) registrados com sucesso"), std::string::npos);
  }

  // Client runs of the last wait cycles may still be under way; once they
  // have ended, no request or answer may be left on the server.
  std::vector<std::string> left;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    left = files_left_on_server(central);
    if (left.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(left.empty()) << "left on the server: " << (left.empty() ? "" : left.front());
}

}  // namespace
}  // namespace zq::test
