// The import benchmark of the Windows build, run under wine beside the
// Linux build's zq_bench_import: the 1,000,000-line CAD.TXT (or --lines N)
// and the 10,000-line AMB.TXT, TUS.TXT and TXA.TXT imported one after the
// other in this process, CAD.TXT first, so that the peak working set after
// it is its own.
//
//   zq_bench_import_win [--lines N] [--procedures N] [--work DIR]
#include <windows.h>
#include <psapi.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "import_table.h"
#include "table_texts.h"
#include "zq/error_report.h"

int main(int argc, char** argv) {
  zq::bench::TextSizes sizes;
  std::string work = "C:\\zq-bench-import";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--lines") sizes.beneficiaries = std::stoull(v);
    else if (a == "--procedures") sizes.procedures = std::stoull(v);
    else if (a == "--work") work = v;
  }
  std::filesystem::remove_all(work);
  zq::PathSettings paths;
  paths.download_folder = work + "\\AT\\";
  paths.tables_folder = work + "\\DTA\\";
  std::filesystem::create_directories(paths.download_folder);
  std::filesystem::create_directories(paths.tables_folder);
  zq::set_log_folder(work + "\\");
  if (!zq::bench::write_table_texts(paths.download_folder, sizes)) {
    std::fprintf(stderr, "cannot write the table texts in %s\n", paths.download_folder.c_str());
    return 1;
  }
  std::printf("cad_lines: %zu lines\nprocedure_lines: %zu lines\n", sizes.beneficiaries,
              sizes.procedures);
  int failures = 0;
  for (const auto& table : zq::transfer::kTables) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool imported = zq::transfer::import_table(paths, table);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    PROCESS_MEMORY_COUNTERS pmc{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &pmc, sizeof pmc);
    std::string key(table.text_name.substr(0, 3));
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::printf("import_%s_seconds: %.3f s\nimport_%s_peak_working_set: %.1f MB\n", key.c_str(), s,
                key.c_str(), static_cast<double>(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0));
    std::fflush(stdout);
    if (!imported) {
      std::fprintf(stderr, "%s was not imported\n", std::string(table.text_name).c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
