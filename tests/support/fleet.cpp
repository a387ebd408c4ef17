/*
 * Builds the installations of a terminal fleet on disk, runs one program per installation in its
 * own thread, and reads back what the runs left behind. run_fleet lays everything out first: the
 * reference tables once, then a copy of them, the settings and a screen script for each drive.
 * Threads start only after the last drive is ready, so setup time stays out of the measured times.
 * The index of a terminal ties its data together, since its CPF and beneficiary code come from the
 * same number as the table row. Setup failures reported through must() end the run with an
 * exception.
 */
#include "fleet.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "test_drive.h"
#include "zq/field.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"
#include "zq/platform.h"
#include "zq/records.h"
#include "zq/relative_file.h"

namespace fs = std::filesystem;

namespace zq::test {
namespace {

// A CPF with both check digits from nine base digits.
std::string make_cpf(unsigned base) {
  // The modulo keeps the sum between 100000000 and 999999999, so the base has nine digits with no
  // leading zero to lose.
  std::string d = std::to_string(100000000u + base % 900000000u);
  for (int round = 0; round < 2; ++round) {
    // Weights fall from n + 1 to 2, and the second round also covers the digit the first one
    // added. Base 0 gives 100000000: the sum 10 yields 100 % 11 = 1, then 11 + 2 = 13 yields 130 %
    // 11 = 9, so the CPF is 10000000019. A remainder of 10 becomes 0 to stay one digit.
    int sum = 0;
    const int n = static_cast<int>(d.size());
    for (int i = 0; i < n; ++i) sum += (d[i] - '0') * (n + 1 - i);
    int r = (sum * 10) % 11;
    d.push_back(static_cast<char>('0' + (r == 10 ? 0 : r)));
  }
  return d;
}

// Codes run from 1000 to 9999, so they keep four digits and are distinct for up to 9000 terminals;
// index 9000 gets 1000 again.
std::string provider_of(int i) {
  std::string code = std::to_string(1000 + i % 9000);
  return code;
}

void must(FileStatus st, const std::string& what) {
  if (!st.is_ok()) throw std::runtime_error(what + ": status " + std::string(st.code()));
}

// The reference files every terminal of the fleet reads, built once.
void build_tables(const std::string& folder, int beneficiaries) {
  fs::create_directories(folder);
  KeyedFile ben(folder + "/BEN.DTA", layouts::beneficiaries);
  must(ben.open_bulk(), "BEN.DTA");
  for (int i = 0; i < beneficiaries; ++i) {
    beneficiary_record r;
    // CPF and code must follow the same formulas as in run_fleet, or a terminal would ask for a
    // beneficiary absent from the table. Row 2 holds code 10002 for terminal 2.
    put_text(span(r.cpf), make_cpf(static_cast<unsigned>(i)));
    put_text(span(r.beneficiary_name), "BENEFICIARIO " + std::to_string(i));
    put_digits(span(r.beneficiary_code), static_cast<std::uint64_t>(10000 + i));
    put_text(span(r.beneficiary_text), "PLANO ENFERMARIA");
    put_text(span(r.beneficiary_flag), "1");
    (void)ben.write(std::span<const char>(reinterpret_cast<const char*>(&r), sizeof r));
  }
  must(ben.close(), "BEN.DTA close");

  KeyedFile amb(folder + "/AMB.DTA", layouts::amb);
  must(amb.open_bulk(), "AMB.DTA");
  const char* names[] = {"CONSULTA EM CONSULTORIO", "HEMOGRAMA COMPLETO", "RAIO X DE TORAX"};
  for (std::size_t i = 0; i < kFleetCodes.size(); ++i) {
    amb_record r;
    put_text(span(r.amb_code), kFleetCodes[i]);
    put_text(span(r.amb_description), names[i % 3]);
    must(amb.write(std::span<const char>(reinterpret_cast<const char*>(&r), sizeof r)), "AMB write");
  }
  must(amb.close(), "AMB.DTA close");
  // Opening for output and closing at once leaves these two tables without records, yet the files
  // exist for run_fleet to copy.
  KeyedFile tus(folder + "/TUS.DTA", layouts::tuss);
  must(tus.open(OpenMode::output), "TUS.DTA");
  must(tus.close(), "TUS.DTA close");
  KeyedFile txa(folder + "/TXA.DTA", layouts::tuss_amb_links);
  must(txa.open(OpenMode::output), "TXA.DTA");
  must(txa.close(), "TXA.DTA close");
}

// The record's own length sets the record size of the file, and the text becomes record number 1.
void write_relative(const std::string& path, const std::string& record) {
  RelativeFile f(path, record.size());
  must(f.open(OpenMode::output), path);
  must(f.write(1, record), path);
  must(f.close(), path);
}

// Lines follow the order of the dialogue: identification, then search, pick and inclusion for each
// code, then authorization, confirmation and the way out.
std::string terminal_script(const TerminalRun& t) {
  std::string s = "GET-MEDICO provider_code=" + t.provider + "\n";
  s += "GET-CPF entered_cpf=" + t.cpf + "\n";
  for (const auto& code : kFleetCodes) {
    s += "GET-TIPO event=5 search_type=1 search_text=" + code + "\n";
    s += "GET-VETOR pick=1\n";
    s += "ROT-INC\n";
  }
  s += "GET-TIPO event=A\n";
  s += "ROT-CONFIRMA\n";
  s += "MENSAGEM\n";  // the closing message
  s += "GET-CPF event=X\n";
  s += "GET-MEDICO event=Z\n";
  return s;
}

}  // namespace

FleetResult run_fleet(LocalCentral& central, const std::string& base, int count, int pause_ms,
                      int timeout_s) {
  // Code and reason go into the JSON unescaped, so neither may contain a quote or a backslash.
  central.write_rules(R"({"default": {"action": "authorize"}, "codes": {")" + kRefusedCode +
                      R"(": {"action": "refuse", "reason": ")" + kRefusedReason + R"("}}})");
  const std::string tables = base + "/tables";
  build_tables(tables, count);
  const std::string today = platform::local_date();

  FleetResult result;
  // Sized once here, because the threads keep references to the elements and growing the vector
  // would invalidate them.
  result.runs.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    TerminalRun& t = result.runs[static_cast<std::size_t>(i)];
    t.drive = base + "/t" + std::to_string(i);
    t.provider = provider_of(i);
    t.cpf = make_cpf(static_cast<unsigned>(i));
    t.beneficiary_code = std::to_string(10000 + i);
    const std::string prg = t.drive + "/ZQ/PRG";
    fs::create_directories(prg);
    fs::create_directories(t.drive + "/ZQ/DTA");
    // copy_file throws if the target exists, so each call needs a base folder without drives from
    // an earlier run.
    for (const char* name : {"BEN.DTA", "AMB.DTA", "TUS.DTA", "TXA.DTA"})
      fs::copy_file(tables + "/" + name, t.drive + "/ZQ/DTA/" + name);
    write_file(prg + "/ZQAUT.SET", "[set]\npause_ms = " + std::to_string(pause_ms) + "\n");
    write_file(prg + "/ZQXFR.SET", "[set]\npause_ms = " + std::to_string(pause_ms) + "\n");
    std::string ini = "[server]\n";
    for (const auto& [k, v] : central.server_settings()) ini += k + " = " + v + "\n";
    ini += "[paths]\ntransfer_library = " + stage_dir() + "/ZQXFR.DLL\n";
    ini += "client_program = " + stage_dir() + "/ZQXCL.EXE\n";
    write_file(prg + "/ZQ.INI", ini, 0600);
    write_relative(prg + "/ZQAUT.DTA",
                   today + t.provider + std::string(32, '0') + std::string(50, '0'));
    write_relative(prg + "/SFTP.DTA", std::string(24, '0'));
    write_file(t.drive + "/screen-script.txt", terminal_script(t));
  }

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (auto& t : result.runs) {
    // Each thread writes only to its own element, so no lock is needed; the joins below make the
    // results visible to the caller.
    threads.emplace_back([&t, timeout_s] {
      const auto t0 = std::chrono::steady_clock::now();
      RunResult r = run_program(stage_dir() + "/ZQAUT", {},
                                {{"ZQ_DRIVE_C", t.drive},
                                 {"ZQ_SCREEN", "script:" + t.drive + "/screen-script.txt"},
                                 {"ZQ_SCREEN_LOG", t.drive + "/transcript.jsonl"}},
                                "", timeout_s);
      t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      t.exit_status = r.exit_status;
      t.err = r.err;
    });
  }
  for (auto& th : threads) th.join();
  // Counts from before the first thread is created until the last one is joined, whereas a
  // terminal's own seconds start inside its thread.
  result.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

std::vector<std::string> confirmed_records(const std::string& drive) {
  std::vector<std::string> out;
  KeyedFile hon(drive + "/ZQ/DTA/HON.DTA", layouts::confirmed);
  // A drive whose file cannot be opened gives an empty list, the same as one with no confirmed
  // procedures.
  if (!hon.open(OpenMode::input).is_ok()) return out;
  confirmed_procedure rec;
  // One buffer serves all reads, and each record is copied out at its full size before the next
  // read overwrites it.
  std::span<char> area(reinterpret_cast<char*>(&rec), sizeof rec);
  while (hon.read_next(area).is_ok()) out.emplace_back(area.data(), area.size());
  (void)hon.close();
  return out;
}

std::vector<std::string> files_left_on_server(const LocalCentral& central) {
  std::vector<std::string> left;
  for (const char* folder : {"RX", "TX"}) {
    // With the error code, a folder that cannot be opened counts as empty instead of throwing.
    // Names come in directory order, which is unspecified.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(central.home() + folder, ec))
      left.push_back(std::string(folder) + "/" + e.path().filename().string());
  }
  return left;
}

}  // namespace zq::test
