/*
 * Builds the drive a terminal case runs on and turns what the terminal showed into values a test
 * can compare. The set-up half links the programs, writes the settings and work folders, and
 * writes the reference tables through write_keyed, which throws on a bad fixture so that no case
 * runs on half a table. The reading half parses the drive's transcript once, in the Transcript
 * constructor, and its queries filter those parsed lines. The keyed files are opened by system
 * path, so the drive must exist before a table is written or read.
 */
#include "terminal_case.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "zq/field.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"
#include "zq/platform.h"
#include "zq/text_code.h"

namespace zq::test {
namespace fs = std::filesystem;


void install_programs(const TestDrive& drive) {
  for (const char* name : {"ZQXFR.DLL", "ZQXCL.EXE"}) {
    const fs::path staged = fs::path(stage_dir()) / name;
    const fs::path target = drive.host(std::string("C:\\ZQ\\PRG\\") + name);
    // A program that isn't staged is passed over without an error. symlink_status looks at the
    // link itself, so a link whose target is gone still counts as present; following it would lead
    // to create_symlink, which throws on an existing name.
    if (fs::exists(staged) && !fs::exists(fs::symlink_status(target))) fs::create_symlink(staged, target);
  }
}

InstalledDrive::InstalledDrive(const std::string& last_update, const std::string& providers) {
  install_programs(*this);
  write_file(host("C:\\ZQ\\PRG\\SFTP.DTA"), std::string(24, '0'));
  for (const char* folder : {"TMP", "TX", "RX", "AT", "DTA"})
    fs::create_directories(host(std::string("C:\\ZQ\\") + folder));
  write_settings(last_update, providers);
}

std::string InstalledDrive::settings_file() const { return host("C:\\ZQ\\PRG\\ZQAUT.DTA"); }

void InstalledDrive::write_settings(const std::string& last_update, const std::string& providers) {
  std::string codes = providers;
  // Fills or cuts to 36: "00120034" gains 28 zeros, and anything past nine four-digit codes is
  // dropped. With an 8-character date the record is 94 long.
  codes.resize(36, '0');
  write_file(settings_file(), last_update + codes + std::string(50, '0'));
}

namespace {

void write_keyed(const std::string& name, const KeyedLayout& layout,
                 const std::vector<std::string>& records) {
  KeyedFile f("C:\\ZQ\\DTA\\" + name, layout);
  if (!f.open(OpenMode::output).is_ok()) throw std::runtime_error("cannot create " + name);
  for (const std::string& r : records) {
    // Catches a field width that no longer adds up to the layout before anything wrong reaches the
    // file.
    if (r.size() != layout.record_length) throw std::runtime_error("bad fixture record for " + name);
    if (!f.write(std::span<const char>(r.data(), r.size())).is_ok())
      throw std::runtime_error("cannot write " + name);
  }
  if (!f.close().is_ok()) throw std::runtime_error("cannot close " + name);
}

}  // namespace

// The widths add up to 97 bytes. Names are converted before padding because the field is counted
// in bytes: "JOSÉ PEREIRA" has 13 in UTF-8 but 12 in CP1252.
void write_beneficiaries(const std::vector<Beneficiary>& records) {
  std::vector<std::string> rs;
  for (const auto& b : records)
    rs.push_back(pad(b.cpf, 11) + pad(to_cp1252(b.name), 40) + pad(b.code, 5) +
                 pad(to_cp1252(b.text), 40) + pad(b.flag, 1));
  write_keyed("BEN.DTA", layouts::beneficiaries, rs);
}

void write_amb(const std::vector<Procedure>& records) {
  std::vector<std::string> rs;
  for (const auto& p : records) rs.push_back(pad(p.code, 8) + pad(to_cp1252(p.description), 50));
  write_keyed("AMB.DTA", layouts::amb, rs);
}

void write_tuss(const std::vector<Procedure>& records) {
  std::vector<std::string> rs;
  for (const auto& p : records) rs.push_back(pad(p.code, 8) + pad(to_cp1252(p.description), 50));
  write_keyed("TUS.DTA", layouts::tuss, rs);
}

void write_links(const std::vector<Link>& records) {
  std::vector<std::string> rs;
  for (const auto& l : records) rs.push_back(pad(l.number, 5) + pad(l.amb_code, 8) + pad(l.tuss_code, 8));
  write_keyed("TXA.DTA", layouts::tuss_amb_links, rs);
}

void write_fixture_tables() {
  write_beneficiaries({
      {"12345678909", "MARIA DA SILVA", "00042", "PLANO OURO", "3"},
      {"98765432100", "JOSÉ PEREIRA", "00077", "PLANO PRATA", "1"},
      {"00000000000", "NINGUEM", "00000", "", "0"},
  });
  write_amb({
      {"00040301", "HEMOGRAMA COMPLETO"},
      {"10101012", "CONSULTA EM CONSULTORIO"},
      {"10101020", "CONSULTA EM DOMICILIO"},
      {"10101039", "consulta em pronto socorro"},
      {"20101015", "ELETROCARDIOGRAMA"},
      {"00000000", "PROCEDIMENTO SEM CODIGO"},
  });
  // 10101039 is also an AMB code, with another description, so mixing up the two tables shows.
  // 99999999 has no link at all.
  write_tuss({
      {"40304361", "HEMOGRAMA"},
      {"10101039", "CONSULTA"},
      {"99999999", "SEM CORRESPONDENCIA"},
  });
  // Two correspondences for TUSS 10101039: the one written first (to AMB
  // 10101020) wins, although its link_number sorts after the other's.
  write_links({
      {"00009", "10101020", "10101039"},
      {"00002", "10101012", "10101039"},
      {"00001", "00040301", "40304361"},
  });
}

// The list is empty both for a file that can't be opened and for one without records; a test that
// must tell them apart checks exists() as well. Reading ends at the first result that isn't ok.
std::vector<std::string> keyed_records(const std::string& path, const KeyedLayout& layout) {
  KeyedFile f(path, layout);
  std::vector<std::string> out;
  if (!f.open(OpenMode::input).is_ok()) return out;
  std::string r(layout.record_length, ' ');
  while (f.read_next(std::span<char>(r.data(), r.size())).is_ok()) out.push_back(r);
  (void)f.close();
  return out;
}

std::vector<std::string> work_file_lines() {
  return keyed_records("C:\\ZQ\\TMP\\ZQAUT.DTA", layouts::work_file);
}

// The address is only a filled-in value, since the client that would connect to it is /bin/true.
void allow_client_start(TestDrive& drive) {
  drive.write_ini({{"server",
                    {{"sftp_server_address", "127.0.0.1:9"},
                     {"sftp_user_name", "clinica01"},
                     {"sftp_password", "x"},
                     {"sftp_host_key", "ssh-ed25519 255 AAAA"},
                     {"remote_home_folder", "/home/clinica01/"}}},
                   {"paths", {{"client_program", "/bin/true"}}}});
}

std::vector<std::string> strings(const nlohmann::json& list) {
  std::vector<std::string> out;
  for (const auto& v : list) out.push_back(v.get<std::string>());
  return out;
}

// The text goes between the quotes as it is, so it must not contain a quote itself. It yields
// three script lines: search, pick, add.
std::string add_by_code(const std::string& typed) {
  return "GET-TIPO event=5 search_type=1 search_text=\"" + typed +
         "\"\nGET-VETOR pick=1\nROT-INC\n";
}

Transcript TerminalCase::play(const std::string& script,
                             const std::map<std::string, std::string>& env) {
  const RunResult r = drive.run_terminal(script, env);
  // ASSERT can't be used in a function that returns a value, so after a failed run the transcript
  // is still read and the test goes on.
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return Transcript(drive);
}

Transcript::Transcript(const TestDrive& drive) {
  // Each line must be a complete JSON value; parse throws on any other, which fails the test.
  for (const std::string& line : drive.transcript()) lines_.push_back(nlohmann::json::parse(line));
}

std::vector<nlohmann::json> Transcript::of(const std::string& procedure) const {
  std::vector<nlohmann::json> out;
  // Lines of the library's set are left out even if the procedure has the same name, and a missing
  // key counts as "".
  for (const auto& j : lines_)
    if (j.value("set", "") == "ZQAUT" && j.value("procedure", "") == procedure) out.push_back(j);
  return out;
}

std::vector<std::string> Transcript::messages() const {
  std::vector<std::string> out;
  for (const auto& j : of("MENSAGEM")) out.push_back(j.value("message_text", ""));
  return out;
}

std::vector<std::string> Transcript::notices() const {
  std::vector<std::string> out;
  // Runs with an empty text are dropped, so count("PUT-AVISO") can be larger than this list.
  for (const auto& j : of("PUT-AVISO"))
    if (!j.value("notice_text", "").empty()) out.push_back(j.value("notice_text", ""));
  return out;
}

std::vector<std::string> Transcript::procedures() const {
  std::vector<std::string> out;
  for (const auto& j : lines_) {
    const std::string set = j.value("set", "");
    // A TERMINA of the set ZQXFR becomes "ZQXFR:TERMINA", while names from ZQAUT stay bare.
    out.push_back((set == "ZQAUT" ? "" : set + ":") + j.value("procedure", ""));
  }
  return out;
}

// Compares with the names from procedures(), so unlike of() it can count the library's runs,
// provided the prefix is given.
int Transcript::count(const std::string& procedure) const {
  int n = 0;
  for (const std::string& p : procedures())
    if (p == procedure) ++n;
  return n;
}

nlohmann::json Transcript::last_grid() const {
  const auto grids = of("PUT-MATRIZ");
  // With no grid shown the result is an empty object, not null, so value() with a default still
  // works on it.
  return grids.empty() ? nlohmann::json::object() : grids.back();
}

}  // namespace zq::test
