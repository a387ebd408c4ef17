// Provider and beneficiary identification through the script front-end.
#include <gtest/gtest.h>

#include <filesystem>

#include "terminal_case.h"
#include "zq/keyed_layout.h"
#include "zq/keyed_file.h"

namespace zq::test {
namespace {

class Identification : public TerminalCase {};

namespace fs = std::filesystem;

constexpr const char* kNoBeneficiary = "Beneficiário não localizado";

TEST_F(Identification, UnknownProviderAndEmptyCode) {
  const Transcript t = play(
      "GET-MEDICO provider_code=0000\n"  // nothing typed: no message
      "GET-MEDICO provider_code=9999\n"
      "MENSAGEM\n"
      "GET-MEDICO provider_code=0034\n"  // slot 2
      "GET-CPF event=X\n"
      "GET-MEDICO event=Z provider_code=0012\n");
  EXPECT_EQ(t.messages(), std::vector<std::string>{"Prestador não localizado"});
  const std::vector<std::string> expected = {"GET-MEDICO", "GET-MEDICO", "MENSAGEM", "GET-MEDICO",
                                             "PUT-CANCELA", "GET-CPF", "GET-MEDICO"};
  EXPECT_EQ(t.procedures(), expected);
}

TEST_F(Identification, AnEmptySlotAdmitsNoOne) {
  drive.write_settings(today(), "0012");  // slots 2 to 9 hold "0000"
  const Transcript t = play(
      "GET-MEDICO provider_code=0000\n"
      "GET-MEDICO provider_code=0034\n"
      "MENSAGEM\n"
      "GET-MEDICO event=Z\n");
  EXPECT_EQ(t.messages(), std::vector<std::string>{"Prestador não localizado"});
}

// "I" at the provider prompt: the installation form again (the text UI
// shows it with the codes in use, tests/tui); what it returns replaces them
// at once and in ZQAUT.DTA, whose date stays.
TEST_F(Identification, ReinstallationShowsTheCodesInUseAndReplacesThem) {
  drive.write_settings("20260101", "00120034");
  allow_client_start(drive);
  const RunResult r = drive.run_terminal(
      "GET-MEDICO event=I\n"
      "INI-TELA install_provider_codes=005600340000000000000000000000000000\n"
      "GET-MEDICO provider_code=0012\n"  // no longer registered
      "MENSAGEM\n"
      "GET-MEDICO provider_code=0056\n"
      "GET-CPF event=X\n"
      "GET-MEDICO event=Z\n");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(drive);
  EXPECT_EQ(t.count("INI-TELA"), 1);
  EXPECT_EQ(t.count("FIM-TELA"), 1);
  EXPECT_EQ(t.messages(), std::vector<std::string>{"Prestador não localizado"});
  EXPECT_EQ(read_file(drive.settings_file()).substr(8, 36), "00560034" + std::string(28, '0'));
  // The date that start-up wrote after the update stays.
  EXPECT_EQ(read_file(drive.settings_file()).substr(0, 8), today());
}

// A CPF whose check digits fail is said to be invalid before any look-up;
// one whose digits hold but is not in BEN.DTA is not found.
TEST_F(Identification, InvalidCpfUnknownCpfAndZeroCpf) {
  write_fixture_tables();  // BEN.DTA holds a record with CPF 00000000000
  const Transcript t = play(
      "GET-MEDICO provider_code=0012\n"
      "GET-CPF entered_cpf=11111111111\n"
      "MENSAGEM\n"
      "GET-CPF entered_cpf=00000000000\n"
      "MENSAGEM\n"
      "GET-CPF entered_cpf=52998224725\n"
      "MENSAGEM\n"
      "GET-CPF entered_cpf=12345678900\n"  // check digits 09
      "MENSAGEM\n"
      "GET-CPF entered_cpf=1234567890\n"  // ten digits and a space
      "MENSAGEM\n"
      "GET-CPF event=X\n"
      "GET-MEDICO event=Z\n");
  EXPECT_EQ(t.messages(), (std::vector<std::string>{kNoBeneficiary, kNoBeneficiary, kNoBeneficiary,
                                                    "CPF inválido", "CPF inválido"}));
  EXPECT_EQ(t.count("PUT-NOMES"), 0);
  EXPECT_EQ(t.count("PUT-CANCELA"), 6);  // before every beneficiary prompt
}

// BEN.DTA absent, or a file that is not a keyed file of its layout: the
// look-up is "not found", never the previous beneficiary.
TEST(IdentificationWithoutBenDta, MissingOrUnreadableBeneficiaryFile) {
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "unreadable BEN.DTA" : "no BEN.DTA");
    InstalledDrive drive;
    if (present) write_file(drive.host("C:\\ZQ\\DTA\\BEN.DTA"), std::string(97, 'x'));
    const RunResult r = drive.run_terminal(
        "GET-MEDICO provider_code=0012\n"
        "GET-CPF entered_cpf=12345678909\n"
        "MENSAGEM\n"
        "GET-CPF event=X\n"
        "GET-MEDICO event=Z\n");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const Transcript t(drive);
    EXPECT_EQ(t.messages(), std::vector<std::string>{kNoBeneficiary});
    EXPECT_EQ(t.count("PUT-NOMES"), 0);
  }
}

TEST_F(Identification, FoundBeneficiaryShowsNamesAndStartsAnEmptyGrid) {
  write_fixture_tables();
  // A grid left by an earlier beneficiary.
  {
    KeyedFile work("C:\\ZQ\\TMP\\ZQAUT.DTA", layouts::work_file);
    ASSERT_TRUE(work.open(OpenMode::output).is_ok());
    const std::string line = pad("10101012", 8) + std::string(146, ' ');
    ASSERT_TRUE(work.write(std::span<const char>(line.data(), line.size())).is_ok());
    ASSERT_TRUE(work.close().is_ok());
  }
  const Transcript t = play(
      "GET-MEDICO provider_code=0012\n"
      "GET-CPF entered_cpf=98765432100\n"
      "GET-TIPO event=X\n"
      "GET-CPF event=X\n"
      "GET-MEDICO event=Z\n");
  const auto names = t.of("PUT-NOMES");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0]["shown_beneficiary_name"], "JOSÉ PEREIRA");
  EXPECT_EQ(names[0]["shown_beneficiary_text"], "PLANO PRATA");
  EXPECT_EQ(t.last_grid()["grid_count"], "000");
  EXPECT_TRUE(work_file_lines().empty());
  // The grid loop's opening: no notice, nothing to authorize or confirm.
  const std::vector<std::string> expected = {
      "GET-MEDICO", "PUT-CANCELA", "GET-CPF",    "PUT-NOMES",   "PUT-CANCELA", "PUT-AVISO",
      "ROT-NAOAUTO", "ROT-NAOCONF", "ROT-NAOAUTO", "PUT-MATRIZ", "GET-TIPO",    "PUT-CANCELA",
      "GET-CPF",    "GET-MEDICO"};
  EXPECT_EQ(t.procedures(), expected);
}

}  // namespace
}  // namespace zq::test
