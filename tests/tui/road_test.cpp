// The road of one authorization through the text UI, as a front-desk
// person walks it: the staged ZQAUT in an 80x24 tmux pane, the staged
// library and client against a local central, small reference tables with
// accented names. Keys are typed with send-keys; every step waits for what
// the screen shows and checks it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "local_central.h"
#include "pane.h"
#include "test_drive.h"
#include "zq/field.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"
#include "zq/platform.h"
#include "zq/records.h"
#include "zq/relative_file.h"
#include "zq/text_code.h"

namespace fs = std::filesystem;

namespace {

using zq::test::Pane;

template <typename Record>
std::span<const char> bytes(const Record& r) {
  return {reinterpret_cast<const char*>(&r), sizeof r};
}

void must(zq::FileStatus st, const std::string& what) {
  ASSERT_TRUE(st.is_ok()) << what << ": status " << st.code();
}

constexpr const char* kCpf = "12345678909";
constexpr const char* kName = "JOSÉ DA CONCEIÇÃO ARAÚJO";
constexpr const char* kPlan = "PLANO APARTAMENTO - SÃO PAULO";
constexpr const char* kBeneficiaryCode = "04711";

struct Procedure {
  const char* code;
  const char* description;  // UTF-8; the tables hold it in Windows-1252
};
// 70707200 has a description of more than 50 characters: the table keeps 50.
const Procedure kAmb[] = {
    {"00040301", "HEMOGRAMA COMPLETO"},
    {"70707200", "CONSULTA EM CONSULTÓRIO (NO HORÁRIO NORMAL OU PREESTABELECIDO)"},
    {"70707278", "CONSULTA EM DOMICÍLIO"},
    {"70707340", "CONSULTA EM PRONTO SOCORRO"},
    {"70714207", "AVALIAÇÃO GERIÁTRICA AMPLA"},
};

// Writes the keyed file `path` anew with `records`.
template <typename Record>
void write_keyed(const std::string& path, const zq::KeyedLayout& layout,
                 const std::vector<Record>& records) {
  zq::KeyedFile file(path, layout);
  must(file.open(zq::OpenMode::output), path);
  for (const auto& r : records) must(file.write(bytes(r)), path + " write");
  must(file.close(), path + " close");
}

// The reference tables of the drive: one beneficiary, the AMB procedures
// above, TUSS 10101012 linked to 70707200.
void write_tables(const std::string& dta) {
  fs::create_directories(dta);
  zq::beneficiary_record b;
  zq::put_text(zq::span(b.cpf), kCpf);
  zq::put_text(zq::span(b.beneficiary_name), zq::to_cp1252(kName));
  zq::put_text(zq::span(b.beneficiary_code), kBeneficiaryCode);
  zq::put_text(zq::span(b.beneficiary_text), zq::to_cp1252(kPlan));
  zq::put_text(zq::span(b.beneficiary_flag), "1");
  write_keyed(dta + "/BEN.DTA", zq::layouts::beneficiaries, std::vector{b});

  std::vector<zq::amb_record> amb;
  for (const auto& p : kAmb) {
    zq::amb_record& r = amb.emplace_back();
    zq::put_text(zq::span(r.amb_code), p.code);
    zq::put_text(zq::span(r.amb_description), zq::to_cp1252(p.description).substr(0, 50));
  }
  write_keyed(dta + "/AMB.DTA", zq::layouts::amb, amb);

  zq::tuss_record t;
  zq::put_text(zq::span(t.tuss_code), "10101012");
  zq::put_text(zq::span(t.tuss_description), zq::to_cp1252("CONSULTA EM CONSULTÓRIO"));
  write_keyed(dta + "/TUS.DTA", zq::layouts::tuss, std::vector{t});

  zq::tuss_amb_link_record l;
  zq::put_text(zq::span(l.link_number), "00001");
  zq::put_text(zq::span(l.link_amb_code), "70707200");
  zq::put_text(zq::span(l.link_tuss_code), "10101012");
  write_keyed(dta + "/TXA.DTA", zq::layouts::tuss_amb_links, std::vector{l});
}

void write_relative(const std::string& path, const std::string& record) {
  zq::RelativeFile f(path, record.size());
  must(f.open(zq::OpenMode::output), path);
  must(f.write(1, record), path);
  must(f.close(), path);
}

// An installation on `drive` that was updated on `last_update`, with the
// staged library and client and the central's settings.
void install(zq::test::TestDrive& drive, const zq::test::LocalCentral& central,
             const std::string& last_update) {
  std::map<std::string, std::string> paths = {
      {"transfer_library", zq::test::stage_dir() + "/ZQXFR.DLL"},
      {"client_program", zq::test::stage_dir() + "/ZQXCL.EXE"}};
  drive.write_ini({{"server", central.server_settings()}, {"paths", paths}});
  write_relative(drive.host("C:\\ZQ\\PRG\\ZQAUT.DTA"),
                 last_update + "0012" + std::string(32, '0') + std::string(50, '0'));
  write_relative(drive.host("C:\\ZQ\\PRG\\SFTP.DTA"), std::string(24, '0'));
}

// The rows of the screen.
std::vector<std::string> rows(const std::string& screen) {
  std::vector<std::string> out;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// `text` padded with spaces to `width` characters (UTF-8).
std::string pad(const std::string& text, std::size_t width) {
  std::size_t chars = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;
  return text + std::string(width > chars ? width - chars : 0, ' ');
}

// A grid row as the screen shows it: the code, the description in a
// 50-character column and, after the answer, the verdict.
std::string grid_row(const std::string& code, const std::string& description,
                     const std::string& verdict = "") {
  if (verdict.empty()) return code + " " + description;
  return code + " " + pad(description, 50) + " " + verdict;
}

bool has_row(const std::string& screen, const std::string& row) {
  for (const auto& r : rows(screen))
    if (r == row) return true;
  return false;
}

// What a person sees of 70707200: the table keeps the first 50 characters.
std::string long_description() {
  return zq::to_utf8(zq::to_cp1252(kAmb[1].description).substr(0, 50));
}

class Road : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zq::test::exists(zq::test::kTmux)) GTEST_SKIP() << "tmux is not installed";
  }

  // Searches by `type` ("1", "2", "3") for `text` and waits for the list.
  void search(const Pane& pane, const std::string& type, const std::string& text) {
    pane.keys({"F5"});
    ASSERT_TRUE(pane.wait_for("Pesquisar procedimento por")) << pane.screen();
    pane.keys({type});
    ASSERT_TRUE(pane.wait_gone("Pesquisar procedimento por")) << pane.screen();
    pane.type(text);
    pane.keys({"Enter"});
  }
  // After a search whose list shows: picks the highlighted entry and adds it.
  void pick_and_add(const Pane& pane, const std::string& code) {
    ASSERT_TRUE(pane.wait_for("Resultado da pesquisa")) << pane.screen();
    pane.keys({"Enter"});
    include(pane, code, "s");
  }
  // A search with one result: the inclusion question comes at once, and
  // one Enter adds it.
  void add_single(const Pane& pane, const std::string& code) { include(pane, code, "Enter"); }
  // Answers the inclusion question of `code` with `key`; the line shows.
  void include(const Pane& pane, const std::string& code, const std::string& key) {
    ASSERT_TRUE(pane.wait_for("Incluir este procedimento na lista?")) << pane.screen();
    EXPECT_NE(pane.screen().find("Código:    " + code), std::string::npos) << pane.screen();
    pane.keys({key});
    ASSERT_TRUE(pane.wait([&] {
      const std::string s = pane.screen();
      return s.find("Incluir procedimento") == std::string::npos &&
             s.find("\n" + code + " ") != std::string::npos;
    })) << pane.screen();
  }
  // A code typed straight on the grid, then Enter.
  void type_code(const Pane& pane, const std::string& code) {
    pane.type(code);
    ASSERT_TRUE(pane.wait_for("Código AMB ou TUSS: " + code)) << pane.screen();
    pane.keys({"Enter"});
  }
  // With ZQ_SCREENSHOTS set (a folder), the screen is written there as
  // `name`.txt, for the operator's guide.
  void shot(const Pane& pane, const std::string& name) {
    if (const char* folder = std::getenv("ZQ_SCREENSHOTS"))
      zq::test::write_file(std::string(folder) + "/" + name + ".txt", pane.screen());
  }
  // From the provider prompt: provider 12 and the beneficiary, to the grid.
  void to_grid(const Pane& pane) {
    pane.type("12");
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.wait_for("CPF do beneficiário:")) << pane.screen();
    pane.type(kCpf);
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.wait_for("Fechar lista")) << pane.screen();
  }
  // From the beneficiary prompt: back to the provider, then out.
  void leave(const Pane& pane) {
    pane.keys({"Escape"});
    ASSERT_TRUE(pane.wait_for("Código do prestador:")) << pane.screen();
    exit_program(pane);
  }
  void exit_program(const Pane& pane) {
    pane.keys({"F10"});
    ASSERT_TRUE(pane.wait_for("Encerrar o programa de autorização?")) << pane.screen();
    pane.keys({"s"});
    ASSERT_TRUE(pane.wait([&] { return pane.dead(); })) << pane.screen();
  }
  // Dismisses the message box showing `text`.
  void message(const Pane& pane, const std::string& text) {
    ASSERT_TRUE(pane.wait_for(text)) << pane.screen();
    EXPECT_NE(pane.screen().find("Mensagem"), std::string::npos) << pane.screen();
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.wait_gone(text)) << pane.screen();
  }
};

TEST_F(Road, OneAuthorizationFromProviderToClosingMessage) {
  zq::test::LocalCentral central;
  // 70707278 refused, 70707340 not recorded at the central; the answers
  // come late enough for the wait to be seen.
  central.write_rules(R"({"default": {"action": "authorize"},
    "codes": {"70707278": {"action": "refuse", "reason": "CARENCIA"},
              "70707340": {"action": "error_at_confirm"}},
    "delay_ms": 400})");
  zq::test::TestDrive drive(20);
  write_tables(drive.host("C:\\ZQ\\DTA"));
  install(drive, central, zq::platform::local_date());
  Pane pane(drive.root());
  const std::string status_file = drive.root() + "/exit-status";
  ASSERT_TRUE(pane.start("'" + zq::test::stage_dir() + "/ZQAUT'; echo $? > '" + status_file + "'",
                         drive.root()));

  // The provider, typed without its leading zeros.
  ASSERT_TRUE(pane.wait_for("Código do prestador:")) << pane.screen();
  pane.type("12");
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.wait_for("CPF do beneficiário:")) << pane.screen();
  EXPECT_NE(pane.screen().find("Prestador 0012"), std::string::npos) << pane.screen();

  // A CPF that is not in the table, then the right one, typed with dots
  // and a dash as it is printed on a card.
  pane.type("111.111.111-11");
  ASSERT_TRUE(pane.wait_for("CPF do beneficiário: 111.111.111-11")) << pane.screen();
  pane.keys({"Enter"});
  message(pane, "Beneficiário não localizado");
  // A slip in the check digits is said as such.
  pane.type("123.456.789-00");
  pane.keys({"Enter"});
  message(pane, "CPF inválido");
  pane.type("123.456.789-09");
  ASSERT_TRUE(pane.wait_for("CPF do beneficiário: 123.456.789-09")) << pane.screen();
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.wait_for("Fechar lista")) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_NE(screen.find(std::string("Beneficiário: ") + kName), std::string::npos) << screen;
  EXPECT_NE(screen.find(kPlan), std::string::npos) << screen;
  EXPECT_NE(screen.find("(nenhum procedimento na lista)"), std::string::npos) << screen;
  EXPECT_TRUE(has_row(screen, " F5/P Pesquisar  Esc/F3 Fechar lista")) << screen;

  // By AMB code, typed as printed straight on the grid: its one result
  // goes to the inclusion question, and one Enter adds it.
  type_code(pane, "4.03.01");
  add_single(pane, "00040301");
  EXPECT_TRUE(has_row(pane.screen(), grid_row("00040301", "HEMOGRAMA COMPLETO"))) << pane.screen();

  // By the start of the description, typed in small letters (the tables
  // are in capitals): three in description order; the second is taken.
  search(pane, "2", "consulta em");
  ASSERT_TRUE(pane.wait_for("Resultado da pesquisa: 3 procedimentos")) << pane.screen();
  screen = pane.screen();
  const std::size_t first = screen.find("70707200 " + long_description());
  const std::size_t second = screen.find("70707278 CONSULTA EM DOMICÍLIO");
  const std::size_t third = screen.find("70707340 CONSULTA EM PRONTO SOCORRO");
  ASSERT_NE(first, std::string::npos) << screen;
  EXPECT_TRUE(first < second && second < third && third != std::string::npos) << screen;
  pane.keys({"Down"});
  pick_and_add(pane, "70707278");

  // By TUSS code in its printed form, typed on the grid: the AMB procedure
  // that corresponds.
  type_code(pane, "1.01.01.01-2");
  add_single(pane, "70707200");
  screen = pane.screen();
  EXPECT_TRUE(has_row(screen, grid_row("70707200", long_description()))) << screen;
  EXPECT_NE(screen.find("3 linhas"), std::string::npos) << screen;
  // The same procedure again: said before the inclusion question; then a
  // TUSS code with no procedure.
  search(pane, "3", "10101012");
  message(pane, "Procedimento já lançado");
  EXPECT_EQ(pane.screen().find("Incluir este procedimento"), std::string::npos) << pane.screen();
  search(pane, "3", "99999999");
  message(pane, "Código TUSS inexistente");
  // An AMB code that is not in the table: said in a box too.
  search(pane, "1", "12345");
  message(pane, "Código AMB inexistente");

  search(pane, "2", "CONSULTA EM PRONTO");
  add_single(pane, "70707340");
  // One found by a start typed without accents (the second search ignores
  // them), added and removed again: the highlight is on the line just added.
  search(pane, "2", "avaliacao ger");
  add_single(pane, "70714207");
  screen = pane.screen();
  EXPECT_TRUE(has_row(screen, " ↑↓ Mover  F5/P Pesquisar  Del/R Remover  F9/A Autorizar  Esc/F3 Fechar lista"))
      << screen;
  pane.keys({"Delete"});
  ASSERT_TRUE(pane.wait_for("Remover este procedimento da lista?")) << pane.screen();
  screen = pane.screen();
  EXPECT_NE(screen.find("Código:    70714207"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Descrição: AVALIAÇÃO GERIÁTRICA AMPLA"), std::string::npos) << screen;
  // The box leaves the grid lines in sight.
  EXPECT_TRUE(has_row(screen, grid_row("70714207", "AVALIAÇÃO GERIÁTRICA AMPLA"))) << screen;
  pane.keys({"s"});
  ASSERT_TRUE(pane.wait_gone("70714207")) << pane.screen();
  EXPECT_NE(pane.screen().find("4 linhas"), std::string::npos) << pane.screen();

  // Esc on a list with lines asks, and Enter keeps the list.
  pane.keys({"Escape"});
  ASSERT_TRUE(pane.wait_for("Fechar a lista e descartar o que foi lançado?")) << pane.screen();
  shot(pane, "fechar-lista");
  EXPECT_NE(pane.screen().find("A lista tem 4 procedimentos."), std::string::npos) << pane.screen();
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.wait_gone("Fechar a lista e descartar")) << pane.screen();
  EXPECT_NE(pane.screen().find("4 linhas"), std::string::npos) << pane.screen();

  // Authorize: the wait, then the verdicts beside each line.
  pane.keys({"F9"});
  ASSERT_TRUE(pane.wait_for("Aguardando autorização da central")) << pane.screen();
  EXPECT_NE(pane.screen().find("Aguarde "), std::string::npos) << pane.screen();
  ASSERT_TRUE(pane.wait_for("Confirmar os procedimentos autorizados?")) << pane.screen();
  screen = pane.screen();
  EXPECT_NE(screen.find("ANÁLISE CONCLUÍDA - RESULTADO"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Situação"), std::string::npos) << screen;
  EXPECT_TRUE(has_row(screen, grid_row("00040301", "HEMOGRAMA COMPLETO", "AUTORIZADO"))) << screen;
  EXPECT_TRUE(has_row(screen, grid_row("70707200", long_description(), "AUTORIZADO"))) << screen;
  EXPECT_TRUE(has_row(screen, grid_row("70707278", "CONSULTA EM DOMICÍLIO", "CARENCIA"))) << screen;
  EXPECT_TRUE(has_row(screen, grid_row("70707340", "CONSULTA EM PRONTO SOCORRO", "AUTORIZADO")))
      << screen;
  EXPECT_TRUE(has_row(screen, " F8/C Confirmar  Esc/N Não confirmar  ↑↓ Ver a lista")) << screen;
  EXPECT_NE(screen.find("3 autorizados, 1 recusado"), std::string::npos) << screen;

  // Confirm: the line the central could not record (its grid line says so
  // under the box), then the closing message and the receipt.
  pane.keys({"F8"});
  ASSERT_TRUE(pane.wait_for("Aguardando confirmação da central")) << pane.screen();
  ASSERT_TRUE(pane.wait_for("Erro ao gravar procedimento: 70707340")) << pane.screen();
  EXPECT_TRUE(has_row(pane.screen(), grid_row("70707340", "CONSULTA EM PRONTO SOCORRO", "ERRO SISTEMA CENTRAL")))
      << pane.screen();
  message(pane, "Erro ao gravar procedimento: 70707340");
  message(pane, "Solicite guia manual do(s) procedimento(s) não gravados");
  ASSERT_TRUE(pane.wait_for("Recibo de confirmação - Prestador 0012")) << pane.screen();
  shot(pane, "recibo");
  screen = pane.screen();
  EXPECT_NE(screen.find("00040301 HEMOGRAMA COMPLETO                GRAVADO"), std::string::npos) << screen;
  EXPECT_NE(screen.find("70707278 CONSULTA EM DOMICÍLIO             NÃO GRAVADO"), std::string::npos) << screen;
  EXPECT_NE(screen.find("motivo: recusado: CARENCIA"), std::string::npos) << screen;
  EXPECT_NE(screen.find("70707340 CONSULTA EM PRONTO SOCORRO        NÃO GRAVADO"), std::string::npos) << screen;
  EXPECT_NE(screen.find("motivo: ERRO SISTEMA CENTRAL"), std::string::npos) << screen;
  EXPECT_NE(screen.find("2 gravados, 2 não gravados"), std::string::npos) << screen;
  pane.keys({"F2"});
  ASSERT_TRUE(pane.wait_for("Recibo salvo em C:\\ZQ\\REC\\REC")) << pane.screen();
  std::vector<std::string> saved;
  for (const auto& e : fs::directory_iterator(drive.host("C:\\ZQ\\REC"))) saved.push_back(e.path());
  ASSERT_EQ(saved.size(), 1u);
  const std::string receipt_file = zq::test::read_file(saved[0]);
  EXPECT_NE(receipt_file.find(zq::to_cp1252("CONSULTA EM DOMICÍLIO")), std::string::npos) << receipt_file;
  EXPECT_NE(receipt_file.find("\r\n"), std::string::npos) << receipt_file;
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.wait_for("CPF do beneficiário:")) << pane.screen();
  // The day's view: what HON.DTA holds for this provider today.
  pane.keys({"F6"});
  ASSERT_TRUE(pane.wait_for("Procedimentos registrados em")) << pane.screen();
  shot(pane, "registrados-hoje");
  screen = pane.screen();
  EXPECT_NE(screen.find("3 procedimentos registrados, 1 com ERRO SISTEMA CENTRAL"), std::string::npos) << screen;
  EXPECT_NE(screen.find("70707340 CONSULTA EM PRONTO SOCOR JOSÉ DA CONCEIÇÃO AR ERRO SISTEMA CENTRAL"),
            std::string::npos)
      << screen;
  pane.keys({"Escape"});
  ASSERT_TRUE(pane.wait_gone("Procedimentos registrados em")) << pane.screen();
  EXPECT_EQ(pane.screen().find(kName), std::string::npos)
      << "the next beneficiary starts on a clean screen:\n" << pane.screen();

  // Leave: back to the provider, then out of the program (Enter at the
  // question stays).
  pane.keys({"Escape"});
  ASSERT_TRUE(pane.wait_gone("CPF do beneficiário:")) << pane.screen();
  pane.keys({"F10"});
  ASSERT_TRUE(pane.wait_for("Encerrar o programa de autorização?")) << pane.screen();
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.wait_gone("Encerrar o programa de autorização?")) << pane.screen();
  exit_program(pane);
  EXPECT_EQ(zq::test::read_file(status_file), "0\n");

  // HON.DTA holds the three authorized procedures, the one the central did
  // not record marked "ERRO ".
  std::map<std::string, zq::confirmed_procedure> recorded;
  zq::KeyedFile hon(drive.host("C:\\ZQ\\DTA\\HON.DTA"), zq::layouts::confirmed);
  must(hon.open(zq::OpenMode::input), "HON.DTA");
  zq::confirmed_procedure rec;
  std::span<char> area(reinterpret_cast<char*>(&rec), sizeof rec);
  while (hon.read_next(area).is_ok()) recorded[std::string(zq::view(rec.procedure_code))] = rec;
  (void)hon.close();
  ASSERT_EQ(recorded.size(), 3u);
  for (const auto& [code, r] : recorded) {
    SCOPED_TRACE(code);
    EXPECT_EQ(zq::view(r.run_date), zq::platform::local_date());
    EXPECT_EQ(zq::view(r.beneficiary_code), kBeneficiaryCode);
    EXPECT_EQ(zq::view(r.provider_code), "0012");
    EXPECT_EQ(zq::trim_right(zq::view(r.beneficiary_name)), zq::to_cp1252(kName));
    EXPECT_EQ(zq::view(r.error_mark), code == "70707340" ? "ERRO " : "     ");
  }
  ASSERT_TRUE(recorded.count("00040301") && recorded.count("70707200") && recorded.count("70707340"));
  EXPECT_EQ(zq::trim_right(zq::view(recorded["70707200"].procedure_description)),
            zq::to_cp1252(kAmb[1].description).substr(0, 50));
}

// What the program writes while the text UI is up never lands on the
// screen: here the library's "Dialog Error" on standard output (its set is
// missing at the daily update) and a file-error report on standard error
// (the work file cannot be made: a folder stands in its place). Both are
// written out once the terminal is given back.
TEST_F(Road, ConsoleLinesWaitUntilTheScreenIsGone) {
  zq::test::LocalCentral central;
  zq::test::TestDrive drive(20);
  write_tables(drive.host("C:\\ZQ\\DTA"));
  install(drive, central, "20000101");  // not updated today: the library is called
  fs::remove(drive.host("C:\\ZQ\\PRG\\ZQXFR.SET"));
  fs::create_directories(drive.host("C:\\ZQ\\TMP\\ZQAUT.DTA"));
  Pane pane(drive.root());
  ASSERT_TRUE(pane.start("'" + zq::test::stage_dir() + "/ZQAUT'", drive.root()));
  ASSERT_TRUE(pane.wait_for("Código do prestador:")) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_EQ(screen.find("Dialog Error"), std::string::npos) << screen;
  // The rows keep their places: the title on the first, the keys on the last.
  auto shown = rows(screen);
  ASSERT_GE(shown.size(), 24u) << screen;
  EXPECT_EQ(shown[0].rfind(" ZQ  Autorização de procedimentos", 0), 0u) << screen;
  EXPECT_EQ(shown[23], " Enter Confirmar  Esc/F10 Sair do programa") << screen;

  to_grid(pane);
  screen = pane.screen();
  EXPECT_EQ(screen.find("ZQAUT.DTA"), std::string::npos) << screen;
  shown = rows(screen);
  ASSERT_GE(shown.size(), 24u) << screen;
  EXPECT_EQ(shown[1], std::string("Beneficiário: ") + kName) << screen;
  EXPECT_EQ(shown[23], " F5/P Pesquisar  Esc/F3 Fechar lista") << screen;

  pane.keys({"Escape"});
  ASSERT_TRUE(pane.wait_for("CPF do beneficiário:")) << pane.screen();
  pane.keys({"Escape"});
  ASSERT_TRUE(pane.wait_for("Código do prestador:")) << pane.screen();
  pane.keys({"F10"});
  ASSERT_TRUE(pane.wait_for("Encerrar o programa")) << pane.screen();
  pane.keys({"s"});
  ASSERT_TRUE(pane.wait([&] { return pane.dead(); })) << pane.screen();
  const std::string after = pane.history();
  EXPECT_NE(after.find("Dialog Error00001\n"), std::string::npos) << after;
  EXPECT_NE(after.find("file ZQAUT.DTA (procedure work file)"), std::string::npos) << after;
  EXPECT_EQ(after.find("Código do prestador"), std::string::npos) << after;
}

// Seventeen lines with the refusal on the last, out of sight of an 80x24
// grid: the summary counts it and the cursor opens on it; after "N" the
// lines come back in the request's form and stay marked; Esc asks before
// the list goes.
TEST_F(Road, RefusalOutOfSightIsCountedShownAndKept) {
  zq::test::LocalCentral central;
  central.write_rules(R"({"default": {"action": "authorize"},
    "codes": {"70700017": {"action": "refuse", "reason": "CARENCIA"}}})");
  zq::test::TestDrive drive(20);
  write_tables(drive.host("C:\\ZQ\\DTA"));
  std::vector<zq::amb_record> amb;
  for (int i = 1; i <= 17; ++i) {
    zq::amb_record& r = amb.emplace_back();
    char code[9];
    std::snprintf(code, sizeof code, "707000%02d", i);
    zq::put_text(zq::span(r.amb_code), code);
    zq::put_text(zq::span(r.amb_description), "PROCEDIMENTO " + std::to_string(i));
  }
  write_keyed(drive.host("C:\\ZQ\\DTA\\AMB.DTA"), zq::layouts::amb, amb);
  install(drive, central, zq::platform::local_date());
  Pane pane(drive.root());
  ASSERT_TRUE(pane.start("'" + zq::test::stage_dir() + "/ZQAUT'", drive.root()));
  ASSERT_TRUE(pane.wait_for("Código do prestador:")) << pane.screen();
  to_grid(pane);
  for (int i = 1; i <= 17; ++i) {
    char code[9];
    std::snprintf(code, sizeof code, "707000%02d", i);
    type_code(pane, code);
    add_single(pane, code);
  }
  ASSERT_TRUE(pane.wait_for("de 17 linhas")) << pane.screen();
  pane.keys({"F9"});
  ASSERT_TRUE(pane.wait_for("Confirmar os procedimentos autorizados?")) << pane.screen();
  std::string screen = pane.screen();
  shot(pane, "resultado-resumo");
  EXPECT_NE(screen.find("16 autorizados, 1 recusado"), std::string::npos) << screen;
  // The grid has scrolled to the refused line, the cursor on it.
  EXPECT_TRUE(has_row(screen, grid_row("70700017", "PROCEDIMENTO 17", "CARENCIA"))) << screen;
  EXPECT_NE(screen.find("3-17 de 17 linhas"), std::string::npos) << screen;
  const std::string coloured = pane.screen(true);
  const std::size_t at = coloured.find("70700017");
  ASSERT_NE(at, std::string::npos);
  const std::size_t line_start = coloured.rfind('\n', at);
  EXPECT_NE(coloured.substr(line_start, at - line_start).find("7m"), std::string::npos)
      << "the refused line is highlighted: " << coloured.substr(line_start, at - line_start + 20);

  pane.keys({"n"});
  ASSERT_TRUE(pane.wait_gone("Confirmar os procedimentos autorizados?")) << pane.screen();
  ASSERT_TRUE(pane.wait_for("Fechar lista")) << pane.screen();
  pane.keys({"End"});
  ASSERT_TRUE(pane.wait([&] { return has_row(pane.screen(), grid_row("70700017", "PROCEDIMENTO 17", "CARENCIA")); }))
      << pane.screen();
  screen = pane.screen();
  EXPECT_NE(screen.find("Situação"), std::string::npos) << screen;
  EXPECT_NE(screen.find("16 autorizados, 1 recusado"), std::string::npos) << screen;

  // Esc asks; S closes the list.
  pane.keys({"Escape"});
  ASSERT_TRUE(pane.wait_for("A lista tem 17 procedimentos.")) << pane.screen();
  pane.keys({"s"});
  ASSERT_TRUE(pane.wait_for("CPF do beneficiário:")) << pane.screen();
  leave(pane);
}

// The installation form refuses no provider at all and a code typed twice;
// the administrator's key at the provider prompt shows the codes in use,
// and what is typed there replaces them. Under LC_ALL=C the screen still
// shows its accents.
TEST_F(Road, InstallationRefusalsAndReinstallationUnderTheCLocale) {
  zq::test::LocalCentral central;
  zq::test::TestDrive drive(20);
  write_tables(drive.host("C:\\ZQ\\DTA"));
  install(drive, central, zq::platform::local_date());
  fs::remove(drive.host("C:\\ZQ\\PRG\\SFTP.DTA"));  // a first start: the form comes up
  Pane pane(drive.root());
  ASSERT_TRUE(pane.start("'" + zq::test::stage_dir() + "/ZQAUT'", drive.root(), "C"));
  ASSERT_TRUE(pane.wait_for("Instalação do terminal")) << pane.screen();
  EXPECT_NE(pane.screen().find("Digite os códigos (4 dígitos)"), std::string::npos) << pane.screen();
  pane.keys({"F10"});
  ASSERT_TRUE(pane.wait_for("Digite ao menos um prestador")) << pane.screen();
  pane.type("12");
  pane.keys({"Down"});
  pane.type("0012");
  pane.keys({"F10"});
  ASSERT_TRUE(pane.wait_for("Prestador 2: o código 0012 já foi digitado (prestador 1)")) << pane.screen();
  shot(pane, "instalacao-repetido");
  pane.keys({"BSpace", "BSpace"});
  pane.type("34");
  pane.keys({"F10"});
  ASSERT_TRUE(pane.wait_for("Código do prestador:")) << pane.screen();
  // Re-installation: F12 shows the codes in use; a third is added.
  pane.keys({"F12"});
  ASSERT_TRUE(pane.wait_for("Instalação do terminal")) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_NE(screen.find("Prestador 1:  0012"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Prestador 2:  0034"), std::string::npos) << screen;
  pane.keys({"Down", "Down"});
  pane.type("56");
  pane.keys({"F10"});
  ASSERT_TRUE(pane.wait_for("Código do prestador:")) << pane.screen();
  pane.type("56");
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.wait_for("CPF do beneficiário:")) << pane.screen();
  leave(pane);
  const std::string settings = zq::test::read_file(drive.host("C:\\ZQ\\PRG\\ZQAUT.DTA"));
  EXPECT_EQ(settings.substr(8, 36), "001200340056" + std::string(24, '0')) << settings;
}

}  // namespace
