// Folder settings written with or without their final separator lead the
// terminal, the library and the client to the same files: the daily update
// imports into the folder the terminal reads, the request the terminal
// writes is the one the client puts, and the answer the client gets is the
// one the terminal reads.
#include <gtest/gtest.h>

#include "faults_case.h"

namespace zq::test::faults {
namespace {

struct FolderCase {
  const char* name;
  const char* separator;  // put after every folder setting
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class FolderSettings : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderSettings, TerminalLibraryAndClientUseTheSameFiles) {
  LocalCentral central;
  central.write_rules(R"({"default": {"action": "authorize"}})");
  publish_new_tables(central, new_beneficiaries(3));
  FaultDrive drive(central, 30, kLongAgo, kOldStamps);
  drive.write_set("ZQXFR", 300);
  const std::string sep = GetParam().separator;
  std::map<std::string, std::string> paths;
  for (const char* folder : {"TX", "RX", "AT", "DTA", "PRG"}) {
    const std::string key = folder == std::string("TX")    ? "outbox_folder"
                            : folder == std::string("RX")  ? "inbox_folder"
                            : folder == std::string("AT")  ? "download_folder"
                            : folder == std::string("DTA") ? "tables_folder"
                                                           : "prg_folder";
    paths[key] = std::string("C:\\ZQ\\") + folder + sep;
  }
  drive.write_installation(central, paths);

  const std::string script = "GET-MEDICO provider_code=" + kProvider + "\nGET-CPF entered_cpf=" +
                             new_cpf(1) + "\nGET-TIPO event=5 search_type=1 search_text=" +
                             kNewAmbCode +
                             "\nGET-VETOR pick=1\nROT-INC\nGET-TIPO event=A\nROT-CONFIRMA\n"
                             "MENSAGEM\nGET-CPF event=X\nGET-MEDICO event=Z\n";
  const RunResult r = drive.run_terminal(script);
  ASSERT_EQ(r.exit_status, 0) << r.err;

  const auto all = transcript(drive);
  EXPECT_EQ(messages(all), std::vector<std::string>{kRecorded});
  EXPECT_EQ(drive.state(), kNewStamps);
  const auto hon = hon_records(drive);
  ASSERT_EQ(hon.size(), 1u);
  EXPECT_EQ(hon_field(hon[0], &confirmed_procedure::procedure_code), kNewAmbCode);
  // Nothing went beside the folders ("C:\ZQ\DTABEN.DTA", "C:\ZQ\TX0012.REQ") but the
  // drive lock.
  for (const std::string& name : folder_names(drive.host("C:\\ZQ")))
    EXPECT_TRUE(name == "TMP" || name == "TX" || name == "RX" || name == "AT" || name == "DTA" ||
                name == "PRG" || name == "ZQ.LCK")
        << name;
  EXPECT_FALSE(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, new_cpf(1)).empty());
  EXPECT_TRUE(exists(drive.host("C:\\ZQ\\TX\\0012.REQ")));
  EXPECT_TRUE(exists(drive.prg("ZQXCL.LOG")));
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderSettings,
                         ::testing::Values(FolderCase{"WithTheFinalSeparator", "\\"},
                                           FolderCase{"WithoutTheFinalSeparator", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zq::test::faults
