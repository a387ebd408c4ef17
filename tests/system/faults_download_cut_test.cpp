// The connection is cut in the middle of a table download during the
// daily update: no table is imported from half a text, the old tables and
// their stamps stay, and the next update installs the new tables.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "faults_case.h"

namespace fs = std::filesystem;

namespace zq::test::faults {
namespace {

// Large enough that a download is still going when the test cuts it.
constexpr int kBeneficiaries = 200000;

// The client's partial download of CAD.TXT in the drive's AT folder.
std::string partial_download(const FaultDrive& drive) {
  for (const std::string& name : folder_names(drive.at("")))
    if (name.rfind("CAD.TXT.zqpart.", 0) == 0) return drive.at(name);
  return "";
}

std::uintmax_t size_of(const std::string& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

enum class Cut {
  connection_reset,  // the link breaks: both ends of the connection are reset
  server_killed,  // the server's process dies: the connection drops
  client_killed,  // the client's process dies: its partial file stays
  text_cut_short,  // the server's text ends before the size it announced
};

struct CutCase {
  const char* name;
  Cut cut;
};

// Test names show the case by its name only.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class DownloadCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(DownloadCut, NoTableFromHalfATextAndTheNextUpdateCompletes) {
  const Cut cut = GetParam().cut;
  if (cut == Cut::connection_reset && (::geteuid() != 0 || !exists("/usr/bin/ss")))
    GTEST_SKIP() << "needs root and iproute2's ss to cut a connection";
  LocalCentral central;
  const std::string cad = new_beneficiaries(kBeneficiaries);
  publish_new_tables(central, cad);

  FaultDrive drive(central, 20, kLongAgo, kOldStamps);
  // The update's waits (one for the stamps, two for the tables) leave the
  // download time to start before the import.
  drive.write_set("ZQXFR", 1000);
  const std::string old_ben = keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, kCpf);
  const std::string old_amb = keyed_record(drive.dta("AMB.DTA"), layouts::amb, kHemograma);
  ASSERT_FALSE(old_ben.empty());

  pid_t killed_client = 0;
  {
    BackgroundTerminal terminal(drive, "GET-MEDICO event=Z\n");
    std::string partial;
    ASSERT_TRUE(wait_until(
        [&] {
          partial = partial_download(drive);
          return (!partial.empty() && size_of(partial) >= (1u << 20)) || terminal.ended();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(1)))
        << "no download of CAD.TXT was seen";
    ASSERT_FALSE(terminal.ended()) << terminal.result().err;
    // Hold the server where it is, so the download cannot finish meanwhile.
    const pid_t server = static_cast<pid_t>(central.pid());
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    EXPECT_LT(size_of(partial), cad.size()) << "the download finished before the cut";
    switch (cut) {
      case Cut::connection_reset:
        ASSERT_TRUE(cut_connections(central, {"established"}));
        ::kill(server, SIGCONT);
        break;
      case Cut::server_killed:
        ::kill(server, SIGKILL);
        central.stop();  // reaps it
        // Back at once: the client run that was cut has failed already.
        restart(central);
        break;
      case Cut::client_killed: {
        killed_client = std::stoi(partial.substr(partial.rfind('.') + 1));
        ASSERT_EQ(::kill(killed_client, SIGKILL), 0);
        ::kill(server, SIGCONT);
        break;
      }
      case Cut::text_cut_short:
        fs::resize_file(central.home() + "AT/CAD.TXT", cad.size() / 2);
        ::kill(server, SIGCONT);
        break;
    }
    const RunResult& r = terminal.result();
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  }

  // The old tables and stamps stay; no text under its name is left to be
  // taken for a whole one by a later import.
  EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, kCpf), old_ben);
  EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, new_cpf(0)), "");
  EXPECT_EQ(keyed_record(drive.dta("AMB.DTA"), layouts::amb, kHemograma), old_amb);
  EXPECT_EQ(drive.state(), kOldStamps);
  EXPECT_FALSE(exists(drive.at("CAD.TXT")));
  EXPECT_FALSE(exists(drive.dta("BEN.DTA.build")));

  // The next day's update, with the connection whole again.
  if (cut == Cut::text_cut_short) central.publish("CAD.TXT", cad);
  // The killed client was the first terminal's child; once that has ended,
  // the system reaps it, and only then does its partial file count as a dead
  // run's.
  if (killed_client != 0) {
    EXPECT_TRUE(wait_until([&] { return ::kill(killed_client, 0) != 0; }, std::chrono::seconds(10)))
        << "the killed client " << killed_client << " was never reaped";
  }
  drive.write_settings(kLongAgo);
  const RunResult r = drive.run_terminal("GET-MEDICO event=Z\n");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(drive.state(), kNewStamps);
  EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, kCpf), "");
  EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, new_cpf(0)),
            cad.substr(0, 97));
  EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, new_cpf(kBeneficiaries - 1)),
            cad.substr(cad.size() - 99, 97));
  EXPECT_EQ(keyed_record(drive.dta("AMB.DTA"), layouts::amb, kNewAmbCode),
            procedure_line(kNewAmbCode, "TOMOGRAFIA NOVA"));
  // Every text was imported and deleted, a partial file of the cut run included.
  EXPECT_EQ(folder_names(drive.at("")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Faults, DownloadCut,
                         ::testing::Values(CutCase{"ConnectionReset", Cut::connection_reset},
                                           CutCase{"ServerKilled", Cut::server_killed},
                                           CutCase{"ClientKilled", Cut::client_killed},
                                           CutCase{"TextCutShortOnTheServer", Cut::text_cut_short}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zq::test::faults
