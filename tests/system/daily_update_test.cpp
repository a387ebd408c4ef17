// The first start of a day brings the reference tables from the central
// through the library, and the terminal's look-ups then find the new data.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "local_central.h"
#include "test_drive.h"

namespace zq::test {
namespace {

// Tables made by the central's own generator from the reference data.
struct Tables {
  std::string folder;
  nlohmann::json notes;
  std::string first_cpf, first_name;
};

Tables make_tables(const std::string& folder) {
  RunResult r = run_program("/usr/bin/python3",
                            {std::string(ZQ_SOURCE_DIR) + "/central/make_tables.py", "--out",
                             folder, "--data", std::string(ZQ_SOURCE_DIR) + "/data",
                             "--beneficiaries", "30", "--procedures", "300", "--stamps",
                             "202612012026120120261201"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  Tables t{folder, nlohmann::json::parse(read_file(folder + "/tables.json")), "", ""};
  std::istringstream people(read_file(folder + "/beneficiarios.txt"));
  std::string line;
  std::getline(people, line);
  t.first_cpf = line.substr(0, 11);
  t.first_name = line.substr(12);
  return t;
}

std::vector<nlohmann::json> runs(const TestDrive& drive) {
  std::vector<nlohmann::json> out;
  for (const std::string& line : drive.transcript()) out.push_back(nlohmann::json::parse(line));
  return out;
}

TEST(DailyUpdate, FirstStartFetchesTheTablesAndTheLookUpsFindThem) {
  LocalCentral central;
  const Tables tables = make_tables(fresh_folder("-tables"));
  for (const char* name : {"CAD.TXT", "AMB.TXT", "TUS.TXT", "TXA.TXT", "SFTP.INI"})
    central.publish(name, read_file(tables.folder + "/" + name));

  // The library's set waits long enough for the texts on a loaded machine.
  TestDrive drive(/*pause_ms=*/30);
  drive.write_set("ZQXFR", 1500);
  auto ini = std::map<std::string, std::map<std::string, std::string>>{
      {"server", central.server_settings()},
      {"paths",
       {{"transfer_library", stage_dir() + "/ZQXFR.DLL"},
        {"client_program", stage_dir() + "/ZQXCL.EXE"}}}};
  drive.write_ini(ini);

  // A TUSS code with two correspondences: the first line of TXA.TXT for it
  // names the AMB procedure the search must find.
  const std::string tuss = tables.notes["tuss_with_two_links"][0];
  std::string amb;
  std::istringstream links(read_file(tables.folder + "/TXA.TXT"));
  for (std::string line; amb.empty() && std::getline(links, line);)
    if (line.size() >= 21 && line.substr(13, 8) == tuss) amb = line.substr(5, 8);
  ASSERT_EQ(amb.size(), 8u);
  const std::string script =
      "INI-TELA install_provider_codes=0012\n"
      "GET-MEDICO provider_code=0012\n"
      "GET-CPF entered_cpf=" + tables.first_cpf + "\n"
      "GET-TIPO event=5 search_type=3 search_text=" + tuss + "\n"
      "GET-VETOR event=X\n"
      "GET-TIPO event=X\n"
      "GET-CPF event=X\n"
      "GET-MEDICO event=Z\n";
  RunResult r = drive.run_terminal(script);
  ASSERT_EQ(r.exit_status, 0) << r.err << r.out;

  const auto all = runs(drive);
  // The library's waits ran before the provider prompt: the operator saw
  // that tables were being updated.
  int library_waits = 0;
  std::size_t first_prompt = all.size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i]["set"] == "ZQXFR" && all[i]["procedure"] == "CONTA-TEMPO") {
      EXPECT_LT(i, first_prompt);
      ++library_waits;
    }
    if (all[i]["procedure"] == "GET-MEDICO" && first_prompt == all.size()) first_prompt = i;
  }
  EXPECT_EQ(library_waits, 3);

  bool named = false, found_by_tuss = false;
  for (const auto& run : all) {
    if (run["procedure"] == "PUT-NOMES")
      named = run["shown_beneficiary_name"] == tables.first_name;
    if (run["procedure"] == "GET-VETOR") {
      ASSERT_EQ(run["result_count"], "001");
      found_by_tuss = std::string(run["result_list"][0]).find(amb) != std::string::npos;
    }
  }
  EXPECT_TRUE(named) << "the new beneficiary table was not used";
  EXPECT_TRUE(found_by_tuss) << "the new TUSS correspondence was not used";
  // The state holds the stamps of the installed tables; the texts are gone.
  EXPECT_EQ(read_file(drive.host("C:\\ZQ\\PRG\\SFTP.DTA")), "202612012026120120261201");
  EXPECT_FALSE(exists(drive.host("C:\\ZQ\\AT\\CAD.TXT")));
}

}  // namespace
}  // namespace zq::test
