// ZQREL's refusals: each with its message and exit status, and no output
// file left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "terminal_case.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"
#include "zq/records.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

RunResult zqrel(const TestDrive& drive, const std::vector<std::string>& args,
                std::map<std::string, std::string> env = {}) {
  // A ZQ_DRIVE_C already in `env` wins, since emplace leaves an existing key alone.
  env.emplace("ZQ_DRIVE_C", drive.root());
  return run_program(stage_dir() + "/ZQREL", args, env);
}

// One HON.DTA record of provider 0012 on 10/01/2026.
void write_one_record() {
  KeyedFile hon("C:\\ZQ\\DTA\\HON.DTA", layouts::confirmed);
  ASSERT_TRUE(hon.open(OpenMode::output).is_ok());
  // Date 20260110, beneficiary 00042, provider 0012, procedure 00040301 and one more digit make 26
  // characters; the 121 spaces fill the record to 147, so its names and its ERRO mark are blank.
  std::string r = "20260110000420012000403013" + std::string(121, ' ');
  ASSERT_TRUE(hon.write(std::span<const char>(r.data(), r.size())).is_ok());
  ASSERT_TRUE(hon.close().is_ok());
}

// HON.DTA goes through three states in a fixed order: absent, not a keyed file, then holding one
// record. The cases that search for records depend on the last.
TEST(ReportErrors, MessagesAndExitStatuses) {
  InstalledDrive drive;
  write_fixture_tables();
  const std::string out = drive.host("C:\\ZQ\\out.csv");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  auto run = [&](const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      const RunResult r = zqrel(drive, c.args);
      EXPECT_EQ(r.exit_status, c.status) << c.name << ": " << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
      // Checked after each case, also those that name no output file, so a stray file from an
      // earlier case would show as well.
      EXPECT_FALSE(exists(out)) << c.name;
    }
  };

  run({{"no HON.DTA", {"faturamento", "--saida=" + out}, 3, "HON.DTA não encontrado"}});
  write_file(drive.host("C:\\ZQ\\DTA\\HON.DTA"), std::string(3000, 'x'));
  run({{"not a keyed file", {"faturamento", "--saida=" + out}, 3,
        "HON.DTA não é um arquivo de procedimentos confirmados"}});
  fs::remove(drive.host("C:\\ZQ\\DTA\\HON.DTA"));
  write_one_record();
  // Kept to prove at the end that none of the runs changed the file.
  const std::string hon_bytes = read_file(drive.host("C:\\ZQ\\DTA\\HON.DTA"));

  // Status 2 is a bad argument, 1 an empty result, 4 a CPF problem, 5 an output failure. The empty
  // results each miss the one record by a single criterion: February, provider 0034, beneficiary
  // 00077. 11111111111 has matching check digits (54*10 mod 11 = 1, 65*10 mod 11 = 1), so it gets
  // as far as the lookup in BEN.DTA; 12345678900 would have to end in 09.
  run({
      {"bad date", {"faturamento", "--de=32/01/2026", "--ate=31/01/2026"}, 2, "Data inválida: \"32/01/2026\""},
      {"bad provider", {"faturamento", "--prestador=12", "--saida=" + out}, 2, "Código de prestador inválido"},
      {"bad month", {"faturamento", "--mes=1/2026"}, 2, "Mês inválido"},
      {"unknown report", {"recibo"}, 2, "Relatório desconhecido"},
      {"bad CPF", {"historico", "--cpf=123"}, 2, "CPF inválido"},
      {"empty period", {"faturamento", "--mes=02/2026", "--saida=" + out}, 1,
       "Nenhum procedimento registrado no período 01/02/2026 a 28/02/2026"},
      {"provider without records", {"faturamento", "--mes=01/2026", "--prestador=0034"}, 1,
       "para o prestador 0034"},
      {"beneficiary without records", {"historico", "--beneficiario=00077"}, 1,
       "Nenhum procedimento registrado para o beneficiário 00077"},
      {"CPF not in BEN.DTA", {"historico", "--cpf=11111111111", "--saida=" + out}, 4,
       "CPF 111.111.111-11 não encontrado em BEN.DTA."},
      {"CPF mistyped", {"historico", "--cpf=12345678900"}, 4, "dígitos verificadores deste CPF não conferem"},
      {"output folder missing", {"faturamento", "--mes=01/2026", "--saida=" + drive.host("C:\\ZQ\\NADA\\x.csv")},
       5, "Não foi possível criar o arquivo"},
  });

  // No PDF program: neither on PATH nor a working one in the setting.
  const std::string pdf = drive.host("C:\\ZQ\\out.pdf");
  // PATH is narrowed to the drive's TMP folder, which holds no programs, so the search for a PDF
  // program must fail.
  RunResult r = zqrel(drive, {"faturamento", "--mes=01/2026", "--formato=pdf", "--saida=" + pdf},
                      {{"PATH", drive.host("C:\\ZQ\\TMP")}});
  EXPECT_EQ(r.exit_status, 5) << r.err;
  EXPECT_NE(r.err.find("Programa para gerar PDF não encontrado"), std::string::npos) << r.err;
  // /bin/false does start, but it exits with 1 and writes nothing: the program is found, yet there
  // is no PDF, which has its own message.
  drive.write_ini({{"paths", {{"pdf_program", "/bin/false"}}}});
  r = zqrel(drive, {"faturamento", "--mes=01/2026", "--formato=pdf", "--saida=" + pdf});
  EXPECT_EQ(r.exit_status, 5) << r.err;
  EXPECT_NE(r.err.find("não gerou"), std::string::npos) << r.err;
  // Neither failed PDF run may leave working files in TMP, nor a partial output in C:\ZQ.
  EXPECT_TRUE(fs::is_empty(drive.host("C:\\ZQ\\TMP")));
  for (const auto& e : fs::directory_iterator(drive.host("C:\\ZQ")))
    EXPECT_FALSE(e.is_regular_file()) << e.path();

  // The one record is there for the right question; help exits 0.
  r = zqrel(drive, {"faturamento", "--mes=01/2026", "--formato=csv"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Without --saida the CSV goes to standard output.
  EXPECT_NE(r.out.find("10/01/2026;0012;00042;"), std::string::npos) << r.out;
  r = zqrel(drive, {"--ajuda"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("ZQREL faturamento"), std::string::npos);
  EXPECT_EQ(read_file(drive.host("C:\\ZQ\\DTA\\HON.DTA")), hon_bytes);
}

}  // namespace
}  // namespace zq::test
