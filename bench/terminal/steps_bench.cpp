// The time the terminal spends between two prompts, in process: the real
// terminal routines on the real keyed files, with the screen runtime's
// script front-end answering the prompts (no transcript).
//
// Tables: BEN.DTA with 1,000,000 beneficiaries; AMB.DTA, TUS.DTA and TXA.DTA
// with 10,000 procedures each. Steps: look-up by CPF, search by AMB code,
// by the start of a description (100 results, the most a search shows), by
// TUSS code, adding a line (search, pick, duplicate check, write), the
// refresh of a 100-line grid, and a new beneficiary's list made and closed
// again (its empty work file and the procedure files; beside it the same
// with the work file kept, synced as a file that must outlive a crash of
// the machine). Target: every step at most 5 ms.
//
// Usage: zq_bench_terminal_steps [FOLDER] [ROUNDS]  (FOLDER keeps the built
// tables between runs; default a fresh folder under /tmp; ROUNDS 1000).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "code_search.h"
#include "zq/cpf.h"
#include "identification.h"
#include "procedure_grid.h"
#include "show_screen.h"
#include "terminal_state.h"
#include "zq/field.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"

namespace fs = std::filesystem;
using namespace zq;
using namespace zq::terminal;

namespace {

constexpr int kBeneficiaries = 1'000'000;
constexpr int kProcedures = 10'000;
const char* const kWords[] = {"CONSULTA", "EXAME", "HEMOGRAMA", "RADIOGRAFIA", "TOMOGRAFIA",
                              "ULTRASSONOGRAFIA", "CIRURGIA", "SESSAO", "TESTE", "DOSAGEM"};

std::string digits(long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*ld", width, value);
  return buf;
}
std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}
// CPFs with their check digits (the terminal refuses others before any look-up).
std::string cpf_of(int i) { return zq::cpf_with_check_digits(digits(100'000'000L + 7L * i, 9)); }
std::string amb_code_of(int i) { return digits(10'000'000 + 3 * i, 8); }
std::string tuss_code_of(int i) { return digits(40'000'000 + 11 * i, 8); }
std::string description_of(int i) {
  return std::string(kWords[i % 10]) + " TIPO " + digits(i, 5);
}

void build(const std::string& name, const KeyedLayout& layout, int count,
           std::string (*record)(int)) {
  const std::string path = "C:\\ZQ\\DTA\\" + name;
  KeyedFile f(path, layout);
  if (!f.open_bulk().is_ok()) {
    std::fprintf(stderr, "cannot build %s\n", name.c_str());
    std::exit(1);
  }
  for (int i = 0; i < count; ++i) {
    const std::string r = record(i);
    (void)f.write(std::span<const char>(r.data(), r.size()));
  }
  if (!f.close().is_ok()) std::exit(1);
}

void build_tables(const fs::path& root) {
  if (fs::exists(root / "ZQ" / "DTA" / "TXA.DTA")) return;
  fs::create_directories(root / "ZQ" / "DTA");
  const auto t0 = std::chrono::steady_clock::now();
  build("BEN.DTA", layouts::beneficiaries, kBeneficiaries, [](int i) {
    return cpf_of(i) + pad("BENEFICIARIO " + std::to_string(i), 40) + digits(i % 100000, 5) +
           pad("PLANO", 40) + "1";
  });
  build("AMB.DTA", layouts::amb, kProcedures,
        [](int i) { return amb_code_of(i) + pad(description_of(i), 50); });
  build("TUS.DTA", layouts::tuss, kProcedures,
        [](int i) { return tuss_code_of(i) + pad(description_of(i), 50); });
  build("TXA.DTA", layouts::tuss_amb_links, kProcedures,
        [](int i) { return digits(i, 5) + amb_code_of(i) + tuss_code_of(i); });
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("tables_build: %.1f s\n", s);
}

struct Figures {
  std::vector<double> ms;
  void add(std::chrono::steady_clock::duration d) {
    ms.push_back(std::chrono::duration<double, std::milli>(d).count());
  }
  void print(const char* name) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
    std::printf("%s_median: %.3f ms (target <= 5 ms)\n", name, at(0.5));
    std::printf("%s_p99: %.3f ms (target <= 5 ms)\n", name, at(0.99));
    std::printf("%s_max: %.3f ms\n", name, ms.back());
  }
};

template <class F>
void timed(Figures& f, F&& step) {
  const auto t0 = std::chrono::steady_clock::now();
  step();
  f.add(std::chrono::steady_clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // On Windows the system's paths are the real ones: the drive is C:.
  const fs::path root = "C:\\";
  (void)argv;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
#else
  const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "zq-bench-terminal";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 1000;
  ::setenv("ZQ_DRIVE_C", root.c_str(), 1);
#endif
  fs::create_directories(root / "ZQ" / "PRG");
  fs::create_directories(root / "ZQ" / "TMP");
  build_tables(root);

  // The prompts each round will run, in order, answered by the script.
  std::ofstream(root / "ZQ" / "PRG" / "ZQAUT.SET") << "[set]\npause_ms = 10\n";
  {
    std::ofstream script(root / "bench-script.txt");
    for (int r = 0; r < rounds; ++r)
      script << "GET-VETOR event=X\n"        // by AMB code
             << "GET-VETOR event=X\n"        // by description
             << "GET-VETOR event=X\n"        // by description, accents and case ignored
             << "GET-VETOR event=X\n"        // by TUSS code
             << "GET-VETOR pick=1\nROT-INC\n";  // add a line
  }
  const std::string screen = "script:" + (root / "bench-script.txt").string();
#ifdef _WIN32
  _putenv_s("ZQ_SCREEN", screen.c_str());
  _putenv_s("ZQ_SCREEN_LOG", "");
#else
  ::setenv("ZQ_SCREEN", screen.c_str(), 1);
  ::unsetenv("ZQ_SCREEN_LOG");
#endif

  auto s = std::make_unique<TerminalState>(PathSettings{});
  if (!start_screen_set(*s)) return 1;
  put_text(span(s->block.provider_code), "0012");

  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> ben(0, kBeneficiaries - 1), proc(0, kProcedures - 1);
  Figures cpf, by_code, by_description, by_description_folded, by_description_none, by_tuss, add, refresh,
      new_list, close_list, new_list_kept, close_list_kept;
  int not_found = 0, short_grids = 0;

  for (int r = 0; r < rounds; ++r) {
    put_text(span(s->block.entered_cpf), cpf_of(ben(rng)));
    timed(cpf, [&] {
      if (!look_up_beneficiary(*s)) ++not_found;
    });
    timed(new_list, [&] { start_procedure_list(*s); });
    timed(close_list, [&] { close_procedure_files(*s); });
    timed(new_list_kept, [&] {
      if (s->files.work.open(OpenMode::output).is_ok()) (void)s->files.work.close();
      open_procedure_files(*s);
    });
    timed(close_list_kept, [&] { close_procedure_files(*s); });
    // A grid of 100 lines, built as one batch into a new work file.
    KeyedFile& work = s->files.work;
    (void)work.open_bulk();
    for (int i = 0; i < 100; ++i) {
      request_line line;
      fill(std::span<char>(reinterpret_cast<char*>(&line), sizeof line), '0');
      put_text(span(line.procedure_code), digits(90'000'000 + i, 8));
      put_text(span(line.line_status), "");
      (void)work.write(std::span<const char>(reinterpret_cast<const char*>(&line), sizeof line));
    }
    (void)work.close();
    open_procedure_files(*s);

    s->block.search_type[0] = '1';
    put_text(span(s->block.search_text), amb_code_of(proc(rng)));
    timed(by_code, [&] { search_and_add(*s); });

    s->block.search_type[0] = '2';
    put_text(span(s->block.search_text), kWords[proc(rng) % 10]);
    timed(by_description, [&] { search_and_add(*s); });

    // Typed in small letters without accents where the table has one: the
    // exact search finds nothing, the second one (accents and case
    // ignored) reads the table until it has 100.
    put_text(span(s->block.search_text), "radiografia t\xEDpo");  // "típo": the table has TIPO
    timed(by_description_folded, [&] { search_and_add(*s); });
    // Nothing at all: the second search reads the whole table.
    put_text(span(s->block.search_text), "ZZZ");
    timed(by_description_none, [&] { search_and_add(*s); });

    s->block.search_type[0] = '3';
    put_text(span(s->block.search_text), tuss_code_of(proc(rng)));
    timed(by_tuss, [&] { search_and_add(*s); });

    s->block.search_type[0] = '1';
    put_text(span(s->block.search_text), amb_code_of(proc(rng)));
    timed(add, [&] { search_and_add(*s); });

    timed(refresh, [&] { refresh_grid(*s); });
    if (view(s->block.grid_count) != "100") ++short_grids;
    close_procedure_files(*s);
  }
  s->files.close_all();

  std::printf("rounds: %d\n", rounds);
  std::printf("beneficiaries: %d\n", kBeneficiaries);
  std::printf("procedures: %d\n", kProcedures);
  std::printf("cpf_not_found: %d\n", not_found);
  std::printf("grids_below_100_lines: %d\n", short_grids);
  cpf.print("lookup_by_cpf");
  by_code.print("search_by_code");
  by_description.print("search_by_description_100_results");
  by_description_folded.print("search_by_description_ignoring_accents");
  by_description_none.print("search_by_description_nothing_found");
  by_tuss.print("search_by_tuss_code");
  add.print("add_line");
  refresh.print("refresh_grid_100_lines");
  new_list.print("new_list");
  close_list.print("close_empty_list");
  new_list_kept.print("new_list_work_file_kept");
  close_list_kept.print("close_empty_list_work_file_kept");
  return 0;
}
