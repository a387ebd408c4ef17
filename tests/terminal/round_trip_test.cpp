// The authorization round trip and the confirmation, end to end: the
// staged terminal, the real transfer library and client, and the local
// central on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "local_central.h"
#include "terminal_case.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

constexpr int kPauseMs = 50;
constexpr const char* kSending = "Enviando solicitação de autorização para central";
constexpr const char* kWaiting = "Aguardando autorização da central";
constexpr const char* kDone = "ANÁLISE CONCLUÍDA - RESULTADO";
constexpr const char* kConfirming = "Enviando confirmação para central";
constexpr const char* kWaitingConfirmation = "Aguardando confirmação da central";
constexpr const char* kNothingAuthorized = "Nenhum procedimento foi autorizado";
constexpr const char* kRecorded = "Procedimento(s) registrados com sucesso";
constexpr const char* kManualGuide = "Solicite guia manual do(s) procedimento(s) não gravados";

const std::string kHemograma = "00040301";
const std::string kConsulta = "10101012";

// An installed drive with the fixture tables whose installation file
// points at `central`.
struct CentralCase {
  explicit CentralCase(LocalCentral& central, int pause_ms = kPauseMs) : drive(today()) {
    drive.write_set("ZQAUT", pause_ms);
    drive.write_set("ZQXFR", pause_ms);
    write_fixture_tables();
    drive.write_ini({{"server", central.server_settings()}});
  }
  InstalledDrive drive;
};

// Provider 0012, beneficiary MARIA, the two procedures, "A".
std::string request_two() {
  return std::string(kToGrid) + add_by_code(kHemograma) + add_by_code(kConsulta) + "GET-TIPO event=A\n";
}
const std::string kBackToProvider = "GET-CPF event=X\nGET-MEDICO event=Z\n";

// The "PUT-MATRIZ" right after the notice kDone: the result grid.
nlohmann::json result_grid(const Transcript& t) {
  bool done = false;
  for (const auto& j : t.all()) {
    if (j.value("procedure", "") == "PUT-AVISO" && j.value("notice_text", "") == kDone) done = true;
    if (done && j.value("procedure", "") == "PUT-MATRIZ") return j;
  }
  return nlohmann::json::object();
}

std::string desc(const std::string& d) { return pad(d, 50); }

struct HonRecord {
  std::string bytes;
  std::string run_date() const { return bytes.substr(0, 8); }
  std::string beneficiary_code() const { return bytes.substr(8, 5); }
  std::string provider_code() const { return bytes.substr(13, 4); }
  std::string procedure_code() const { return bytes.substr(17, 8); }
  std::string beneficiary_flag() const { return bytes.substr(25, 1); }
  std::string central_number_1() const { return bytes.substr(26, 7); }
  std::string central_number_2() const { return bytes.substr(33, 8); }
  std::string central_number_3() const { return bytes.substr(41, 6); }
  std::string filler() const { return bytes.substr(47, 5); }
  std::string procedure_description() const { return bytes.substr(52, 50); }
  std::string beneficiary_name() const { return bytes.substr(102, 40); }
  std::string error_mark() const { return bytes.substr(142, 5); }
};

std::vector<HonRecord> hon_records(const std::string& path = "C:\\ZQ\\DTA\\HON.DTA") {
  std::vector<HonRecord> out;
  for (auto& r : keyed_records(path, layouts::confirmed)) out.push_back({r});
  return out;
}

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The lines of a text file without their CR LF.
std::vector<std::string> text_lines(const std::string& host_path) {
  std::vector<std::string> out;
  const std::string text = read_file(host_path);
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

std::string request_line_of(const std::string& code, const std::string& description) {
  return code + desc(description) + "00042" + "3" + "0012" + std::string(26, '0') +
         pad("MARIA DA SILVA", 40) + std::string(20, ' ');
}

// Names in a host folder, sorted ("" none when it is missing).
std::vector<std::string> folder_names(const std::string& host_folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(host_folder, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RoundTrip, NormalPathWithNoticesInOrderAndRecordsInHonDta) {
  LocalCentral central;
  CentralCase c(central);
  const RunResult r = c.drive.run_terminal(request_two() + "ROT-CONFIRMA\nMENSAGEM\n" + kBackToProvider);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(c.drive);

  // Notices: sending, one "waiting" per cycle, done; then the confirmation.
  const auto notices = t.notices();
  ASSERT_FALSE(notices.empty());
  std::vector<std::string> collapsed;
  for (const auto& n : notices)
    if (collapsed.empty() || collapsed.back() != n) collapsed.push_back(n);
  EXPECT_EQ(collapsed, (std::vector<std::string>{kSending, kWaiting, kDone, kConfirming,
                                                 kWaitingConfirmation}));
  // One "waiting" notice per "CONTA-TEMPO"; the answer is found in the
  // second cycle at the earliest.
  const int waits = static_cast<int>(std::count(notices.begin(), notices.end(), kWaiting));
  const int confirmation_waits =
      static_cast<int>(std::count(notices.begin(), notices.end(), kWaitingConfirmation));
  EXPECT_GE(waits, 2);
  EXPECT_EQ(t.count("CONTA-TEMPO"), waits + confirmation_waits);
  // The library: one send and one fetch per cycle, for each of the two exchanges.
  EXPECT_EQ(t.count("ZQXFR:TERMINA"), 2 + waits + confirmation_waits);

  // The screen preparation after "A".
  const auto p = t.procedures();
  const auto a = std::find(p.begin(), p.end(), "GET-TIPO");
  auto after_a = std::find_if(p.begin(), p.end(), [](const std::string& s) { return s == "RET-CANCELA"; });
  ASSERT_NE(after_a, p.end());
  ASSERT_NE(a, p.end());
  EXPECT_EQ(std::vector<std::string>(after_a, after_a + 6),
            (std::vector<std::string>{"RET-CANCELA", "ROT-NAOAUTO", "LIMPA1", "LIMPA2", "LIMPA3", "PUT-AVISO"}));

  const auto grid = result_grid(t);
  EXPECT_EQ(grid["grid_count"], "002");
  EXPECT_EQ(strings(grid["grid"]),
            (std::vector<std::string>{"AUTORIZADO 00040301 HEMOGRAMA COMPLETO",
                                      "AUTORIZADO 10101012 CONSULTA EM CONSULTORIO"}));
  EXPECT_EQ(t.count("ROT-CONFIRMA"), 1);
  EXPECT_EQ(t.messages(), std::vector<std::string>{kRecorded});

  // The request as written, byte for byte; the answers are gone from the inbox.
  EXPECT_EQ(text_lines(c.drive.host("C:\\ZQ\\TX\\0012.REQ")),
            (std::vector<std::string>{request_line_of(kHemograma, "HEMOGRAMA COMPLETO"),
                                      request_line_of(kConsulta, "CONSULTA EM CONSULTORIO")}));
  EXPECT_FALSE(exists(c.drive.host("C:\\ZQ\\RX\\0012.REQ")));
  EXPECT_FALSE(exists(c.drive.host("C:\\ZQ\\RX\\0012.AUT")));
  // The confirmation carries the answer lines, which stay in the work file.
  const auto confirmation = text_lines(c.drive.host("C:\\ZQ\\TX\\0012.AUT"));
  EXPECT_EQ(confirmation, work_file_lines());
  ASSERT_EQ(confirmation.size(), 2u);

  const auto hon = hon_records();
  ASSERT_EQ(hon.size(), 2u);
  const std::string descriptions[] = {"HEMOGRAMA COMPLETO", "CONSULTA EM CONSULTORIO"};
  const std::string codes[] = {kHemograma, kConsulta};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(codes[i]);
    const HonRecord& h = hon[static_cast<std::size_t>(i)];
    const std::string& line = confirmation[static_cast<std::size_t>(i)];
    EXPECT_EQ(h.run_date(), today());
    EXPECT_EQ(h.beneficiary_code(), "00042");
    EXPECT_EQ(h.provider_code(), "0012");
    EXPECT_EQ(h.procedure_code(), codes[i]);
    EXPECT_EQ(h.beneficiary_flag(), "3");
    EXPECT_EQ(h.central_number_1(), line.substr(68, 7));
    EXPECT_EQ(h.central_number_2(), line.substr(75, 8));
    EXPECT_EQ(h.central_number_3(), line.substr(83, 6));
    EXPECT_TRUE(all_digits(h.central_number_1()));
    EXPECT_EQ(h.central_number_2(), today());  // the central's date
    EXPECT_EQ(h.filler(), "     ");
    EXPECT_EQ(h.procedure_description(), desc(descriptions[i]));
    EXPECT_EQ(h.beneficiary_name(), pad("MARIA DA SILVA", 40));
    EXPECT_EQ(h.error_mark(), "     ");
  }
}

TEST(RoundTrip, CentralRefusesEveryLine) {
  LocalCentral central;
  central.write_rules(R"({"default": {"action": "refuse", "reason": "CARENCIA"}})");
  CentralCase c(central);
  const RunResult r = c.drive.run_terminal(request_two() + "MENSAGEM\n" + kLeave);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(c.drive);
  EXPECT_EQ(strings(result_grid(t)["grid"]),
            (std::vector<std::string>{"CARENCIA 00040301 HEMOGRAMA COMPLETO",
                                      "CARENCIA 10101012 CONSULTA EM CONSULTORIO"}));
  EXPECT_EQ(t.messages(), std::vector<std::string>{kNothingAuthorized});
  EXPECT_EQ(t.count("ROT-CONFIRMA"), 0);
  EXPECT_FALSE(exists(c.drive.host("C:\\ZQ\\TX\\0012.AUT")));
  // Back in the grid of the same beneficiary, with the answer lines.
  EXPECT_EQ(strings(t.last_grid()["grid"]),
            (std::vector<std::string>{"00040301  HEMOGRAMA COMPLETO", "10101012  CONSULTA EM CONSULTORIO"}));
  const auto lines = work_file_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(134), pad("CARENCIA", 20));
  EXPECT_TRUE(hon_records().empty());
}

TEST(RoundTrip, OneAuthorizedLineAndAReasonOfTwentyCharacters) {
  LocalCentral central;
  central.write_rules(R"({"default": {"action": "authorize"},
      "codes": {"10101012": {"action": "refuse", "reason": "ABCDEFGHIJKLMNOPQRST"}}})");
  CentralCase c(central);
  // "X" from "ROT-CONFIRMA": no confirmation, back to the same grid.
  const RunResult r = c.drive.run_terminal(request_two() + "ROT-CONFIRMA event=X\n" + kLeave);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(c.drive);
  const auto lines = strings(result_grid(t)["grid"]);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "AUTORIZADO 00040301 HEMOGRAMA COMPLETO");
  EXPECT_EQ(lines[1], "ABCDEFGHIJKLMNOPQRST 10101012 CONSULTA EM CONSULTORIO");
  EXPECT_EQ(t.count("ROT-CONFIRMA"), 1);
  EXPECT_TRUE(t.messages().empty());
  EXPECT_FALSE(exists(c.drive.host("C:\\ZQ\\TX\\0012.AUT")));
  EXPECT_TRUE(hon_records().empty());
  EXPECT_EQ(t.last_grid()["grid_count"], "002");
}

TEST(RoundTrip, TwoAnswerLinesForOneCodeKeepTheFirst) {
  LocalCentral central;
  central.write_rules(R"({"default": {"action": "authorize"}, "duplicate_lines": ["00040301"]})");
  CentralCase c(central);
  const RunResult r = c.drive.run_terminal(request_two() + "ROT-CONFIRMA event=X\n" + kLeave);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(c.drive);
  EXPECT_EQ(strings(result_grid(t)["grid"]),
            (std::vector<std::string>{"AUTORIZADO 00040301 HEMOGRAMA COMPLETO",
                                      "AUTORIZADO 10101012 CONSULTA EM CONSULTORIO"}));
  const auto lines = work_file_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(134), std::string(20, ' '));
}

TEST(RoundTrip, EmptyAnswer) {
  LocalCentral central;
  central.write_rules(R"({"default": {"action": "authorize"}, "empty_answer": true})");
  CentralCase c(central);
  const RunResult r = c.drive.run_terminal(request_two() + "MENSAGEM\n" + kLeave);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(c.drive);
  EXPECT_EQ(result_grid(t)["grid_count"], "000");
  EXPECT_EQ(t.messages(), std::vector<std::string>{kNothingAuthorized});
  EXPECT_EQ(t.last_grid()["grid_count"], "000");
  EXPECT_TRUE(work_file_lines().empty());
}

// The number of "CONTA-TEMPO" runs before each "ERROCONEXAO" of the wait.
std::vector<int> cycles_before_connection_errors(const Transcript& t) {
  std::vector<int> out;
  int cycles = 0;
  for (const std::string& p : t.procedures()) {
    if (p == "CONTA-TEMPO") ++cycles;
    if (p == "ERROCONEXAO" && cycles > 0) out.push_back(cycles);
  }
  return out;
}

TEST(RoundTrip, ClientThatNeverStarts) {
  LocalCentral central;
  CentralCase c(central);
  auto settings = central.server_settings();
  c.drive.write_ini({{"server", settings}, {"paths", {{"client_program", "C:\\ZQ\\PRG\\NAOHA.EXE"}}}});
  // The send fails: "Y" sends again, then any other answer goes on to the
  // wait. In the wait "ERROCONEXAO" comes in cycles 9 and 19, and after "Y"
  // nine cycles later (28), then 38, where the script has no line left.
  const RunResult r = c.drive.run_terminal(request_two() +
                                           "ERROCONEXAO event=Y\n"
                                           "ERROCONEXAO event=N\n"
                                           "ERROCONEXAO\n"
                                           "ERROCONEXAO event=Y\n"
                                           "ERROCONEXAO\n");
  EXPECT_EQ(r.exit_status, 3) << r.err;  // the script front-end ends the endless wait
  EXPECT_NE(r.err.find("ERROCONEXAO"), std::string::npos) << r.err;
  const Transcript t(c.drive);
  EXPECT_EQ(cycles_before_connection_errors(t), (std::vector<int>{9, 19, 28}));
  EXPECT_EQ(t.count("CONTA-TEMPO"), 38);
  // Two sends (both failed), then one fetch per cycle.
  EXPECT_EQ(t.count("ZQXFR:TERMINA"), 2 + 38);
  // The request was written all the same.
  EXPECT_EQ(text_lines(c.drive.host("C:\\ZQ\\TX\\0012.REQ")).size(), 2u);
}

TEST(RoundTrip, ErroSistemaCentralLineIsRecordedWithTheMarkAndTheManualGuideMessage) {
  LocalCentral central;
  central.write_rules(R"({"default": {"action": "authorize"},
      "codes": {"10101012": {"action": "error_at_confirm"}}})");
  CentralCase c(central);
  const RunResult r =
      c.drive.run_terminal(request_two() + "ROT-CONFIRMA\nMENSAGEM\nMENSAGEM\n" + kBackToProvider);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(c.drive);
  EXPECT_EQ(t.messages(),
            (std::vector<std::string>{"Erro ao gravar procedimento: 10101012", kManualGuide}));
  const auto hon = hon_records();
  ASSERT_EQ(hon.size(), 2u);
  EXPECT_EQ(hon[0].procedure_code(), kHemograma);
  EXPECT_EQ(hon[0].error_mark(), "     ");
  EXPECT_EQ(hon[1].procedure_code(), kConsulta);
  EXPECT_EQ(hon[1].error_mark(), "ERRO ");
}

TEST(RoundTrip, SameProcedureConfirmedTwiceOnOneDayKeepsTheFirstRecord) {
  LocalCentral central;
  CentralCase c(central);
  const std::string once = std::string(kToGrid) + add_by_code(kHemograma) +
                           "GET-TIPO event=A\nROT-CONFIRMA\nMENSAGEM\n";
  RunResult r = c.drive.run_terminal(once + kBackToProvider);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto first = hon_records();
  ASSERT_EQ(first.size(), 1u);
  r = c.drive.run_terminal(once + kBackToProvider);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto second = hon_records();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].bytes, first[0].bytes);
  // The central numbered the second confirmation anew; HON.DTA kept the first.
  EXPECT_NE(text_lines(c.drive.host("C:\\ZQ\\TX\\0012.AUT"))[0].substr(68, 7),
            first[0].central_number_1());
  EXPECT_EQ(Transcript(c.drive).messages(), std::vector<std::string>(2, kRecorded));
}

// Left from an earlier exchange: an answer authorizing another procedure,
// and a confirmation answer reporting a central error. Neither is taken for
// this exchange's answer and neither is deleted: the confirmation answer
// (left by a terminal stopped while recording it) is recorded at start-up,
// then both are set aside for the administrator.
TEST(RoundTrip, StaleAnswersInTheInboxAreNotTaken) {
  LocalCentral central;
  CentralCase c(central);
  std::string stale = request_line_of("20101015", "ELETROCARDIOGRAMA");
  write_file(c.drive.host("C:\\ZQ\\RX\\0012.REQ"), stale + "\r\n");
  stale.replace(134, 20, "ERRO SISTEMA CENTRAL");
  write_file(c.drive.host("C:\\ZQ\\RX\\0012.AUT"), stale + "\r\n");
  const RunResult r = c.drive.run_terminal(request_two() + "ROT-CONFIRMA\nMENSAGEM\n" + kBackToProvider);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(c.drive);
  EXPECT_EQ(strings(result_grid(t)["grid"]),
            (std::vector<std::string>{"AUTORIZADO 00040301 HEMOGRAMA COMPLETO",
                                      "AUTORIZADO 10101012 CONSULTA EM CONSULTORIO"}));
  EXPECT_EQ(t.messages(), std::vector<std::string>{kRecorded});
  const auto hon = hon_records();
  ASSERT_EQ(hon.size(), 3u);
  int from_the_left_answer = 0;
  for (const auto& h : hon)
    if (h.bytes.substr(17, 8) == "20101015") {
      ++from_the_left_answer;
      EXPECT_EQ(h.bytes.substr(142, 5), "ERRO ");
    }
  EXPECT_EQ(from_the_left_answer, 1);
  const std::string log = read_file(c.drive.host("C:\\ZQ\\PRG\\ZQ.LOG"));
  EXPECT_NE(log.find("C:\\ZQ\\RX\\0012.REQ is an answer left from an earlier exchange; set aside"),
            std::string::npos) << log;
  EXPECT_NE(log.find("1 procedure(s) recorded at start-up"), std::string::npos) << log;
  EXPECT_EQ(folder_names(c.drive.host("C:\\ZQ\\RX\\OLD")).size(), 2u);
}

// A confirmation answer that cannot be read (here a folder where the file
// should be, once the confirmation is written): nothing is recorded, the
// user is told to ask for a manual guide, and the answer is set aside for
// the administrator.
TEST(RoundTrip, ConfirmationAnswerThatCannotBeReadIsKeptAndCountsAsNotRecorded) {
  LocalCentral central;
  CentralCase c(central);
  std::thread unreadable([&] {
    for (int i = 0; i < 3000 && !exists(c.drive.host("C:\\ZQ\\TX\\0012.AUT")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    fs::create_directories(c.drive.host("C:\\ZQ\\RX\\0012.AUT"));
  });
  const RunResult r = c.drive.run_terminal(request_two() + "ROT-CONFIRMA\nMENSAGEM\n" + kBackToProvider);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(c.drive);
  EXPECT_EQ(t.messages(), std::vector<std::string>{kManualGuide});
  unreadable.join();
  EXPECT_TRUE(hon_records().empty());
  const auto aside = folder_names(c.drive.host("C:\\ZQ\\RX\\OLD"));
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside[0].rfind("0012.AUT.", 0), 0u) << aside[0];
  EXPECT_TRUE(fs::is_directory(c.drive.host("C:\\ZQ\\RX\\OLD\\" + aside[0])));
  EXPECT_NE(read_file(c.drive.host("C:\\ZQ\\PRG\\ZQ.LOG")).find("could not be read to its end"),
            std::string::npos);
}

// HON.DTA on a full disk: the write fails, goes to the file-error report,
// and the user is told to ask for a manual guide.
TEST(RoundTrip, HonDtaWriteThatFailsGivesTheManualGuideMessage) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs for a full disk";
  LocalCentral central;
  CentralCase c(central);
  const std::string tables = c.drive.root() + "/full-disk";
  fs::create_directories(tables);
  if (::mount("tmpfs", tables.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{tables};
  for (const char* name : {"BEN.DTA", "AMB.DTA", "TUS.DTA", "TXA.DTA"})
    fs::copy_file(c.drive.host(std::string("C:\\ZQ\\DTA\\") + name), tables + "/" + name);
  {
    KeyedFile hon(tables + "/HON.DTA", layouts::confirmed);
    ASSERT_TRUE(hon.open(OpenMode::output).is_ok());
    ASSERT_TRUE(hon.close().is_ok());
  }
  {
    std::ofstream fill(tables + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (fill.write(block.data(), block.size())) {
    }
  }
  auto settings = central.server_settings();
  c.drive.write_ini({{"server", settings}, {"paths", {{"tables_folder", tables + "/"}}}});
  const RunResult r = c.drive.run_terminal(request_two() + "ROT-CONFIRMA\nMENSAGEM\n" + kBackToProvider);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(c.drive);
  EXPECT_EQ(strings(result_grid(t)["grid"]).size(), 2u);
  EXPECT_EQ(t.messages(), std::vector<std::string>{kManualGuide});
  EXPECT_NE(r.err.find("HON.DTA"), std::string::npos) << r.err;
  EXPECT_TRUE(hon_records(tables + "/HON.DTA").empty());
}


// Answers written by hand into the inbox once the request is in the outbox
// (the library starts a client that does nothing): the cases a central
// following its rules does not produce.
class HandAnswer {
 public:
  HandAnswer(const TestDrive& drive, std::string bytes)
      : thread_([request = drive.host("C:\\ZQ\\TX\\0012.REQ"), answer = drive.host("C:\\ZQ\\RX\\0012.REQ"),
                 bytes = std::move(bytes)] {
          for (int i = 0; i < 3000 && !exists(request); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          write_file(answer + ".tmp", bytes);
          fs::rename(answer + ".tmp", answer);
        }) {}
  ~HandAnswer() { thread_.join(); }

 private:
  std::thread thread_;
};

// A blank status sets any_authorized_flag even on a line then refused as a
// duplicate; the first line of a code wins.
TEST(RoundTrip, DuplicateWithBlankStatusStillOffersTheConfirmation) {
  InstalledDrive drive(today());
  write_fixture_tables();
  allow_client_start(drive);
  std::string refused = request_line_of(kConsulta, "CONSULTA EM CONSULTORIO");
  refused.replace(134, 20, pad("CARENC  90 DIAS", 20));
  const std::string authorized_copy = request_line_of(kConsulta, "OUTRA DESCRICAO");
  HandAnswer answer(drive, refused + "\r\n" + authorized_copy + "\r\n");
  const RunResult r = drive.run_terminal(std::string(kToGrid) + add_by_code(kConsulta) +
                                         "GET-TIPO event=A\nROT-CONFIRMA event=X\n" + kLeave);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(drive);
  EXPECT_EQ(strings(result_grid(t)["grid"]),
            (std::vector<std::string>{"CARENC 10101012 CONSULTA EM CONSULTORIO"}));
  EXPECT_EQ(t.count("ROT-CONFIRMA"), 1);
  EXPECT_TRUE(t.messages().empty());
  EXPECT_EQ(strings(t.last_grid()["grid"]), std::vector<std::string>{"10101012  CONSULTA EM CONSULTORIO"});
  EXPECT_EQ(work_file_lines().size(), 1u);
}

// A line shorter than 154 characters (trailing spaces dropped) reads as
// padded: its status is blank, so it is authorized.
TEST(RoundTrip, ShortAnswerLineReadsAsAuthorized) {
  InstalledDrive drive(today());
  write_fixture_tables();
  allow_client_start(drive);
  const std::string line = request_line_of(kHemograma, "HEMOGRAMA COMPLETO");
  HandAnswer answer(drive, line.substr(0, line.find_last_not_of(' ') + 1) + "\r\n");
  const RunResult r = drive.run_terminal(std::string(kToGrid) + add_by_code(kHemograma) +
                                         "GET-TIPO event=A\nROT-CONFIRMA event=X\n" + kLeave);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(drive);
  EXPECT_EQ(strings(result_grid(t)["grid"]),
            std::vector<std::string>{"AUTORIZADO 00040301 HEMOGRAMA COMPLETO"});
  ASSERT_EQ(work_file_lines().size(), 1u);
  EXPECT_EQ(work_file_lines()[0], line);
  EXPECT_FALSE(exists(drive.host("C:\\ZQ\\RX\\0012.REQ")));
}

}  // namespace
}  // namespace zq::test
