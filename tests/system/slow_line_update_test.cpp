// The daily update over a clinic's line (a proxy of the test support that
// holds the line at 2 MB/s with 20 ms each way): a beneficiary table whose
// download outlasts the update's pauses is still brought in on the day,
// and the library's screen shows it arriving.
#include <gtest/gtest.h>

#include "faults_case.h"
#include "line_proxy.h"

namespace zq::test::faults {
namespace {

// About 5 MB: two and a half seconds at 2 MB/s, against pauses of 0.3 s.
constexpr int kBeneficiaries = 50000;

TEST(SlowLineUpdate, TableThatOutlastsThePausesIsImportedTheSameDay) {
  LocalCentral central;
  const std::string cad = new_beneficiaries(kBeneficiaries);
  publish_new_tables(central, cad);
  LineProxy line(central.port(), LineShape{40, 2e6});
  FaultDrive drive(central, 20, kLongAgo, kOldStamps);
  drive.write_set("ZQXFR", 300);
  drive.write_installation(central, {}, line.port());

  const RunResult r = drive.run_terminal("GET-MEDICO event=Z\n");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(drive.state(), kNewStamps);
  EXPECT_FALSE(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, new_cpf(0)).empty());
  EXPECT_FALSE(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, new_cpf(kBeneficiaries - 1)).empty());
  EXPECT_FALSE(exists(drive.at("CAD.TXT")));

  // More waits than the three pauses, each showing what is arriving.
  int waits = 0;
  std::vector<std::string> progress;
  for (const auto& run : transcript(drive))
    if (run.value("set", "") == "ZQXFR" && run.value("procedure", "") == "CONTA-TEMPO") {
      ++waits;
      if (run.contains("progress_text")) progress.push_back(run["progress_text"]);
    }
  EXPECT_GT(waits, 3);
  ASSERT_FALSE(progress.empty());
  bool cad_arriving = false;
  for (const std::string& p : progress) cad_arriving = cad_arriving || p.rfind("Recebendo CAD.TXT: ", 0) == 0;
  EXPECT_TRUE(cad_arriving) << progress.front();
}

}  // namespace
}  // namespace zq::test::faults
