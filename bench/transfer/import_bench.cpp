// Benchmark of import_table: the 1,000,000-line CAD.TXT and 10,000-line
// AMB.TXT, TUS.TXT and TXA.TXT, each imported in a child process of its
// own so that its peak resident memory is its own.
//
//   zq_bench_import [--lines N] [--procedures N] [--work DIR] [--data DIR]
//
// Target: CAD.TXT in at most 2.0 s with at most 256 MB peak memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "import_table.h"
#include "table_texts.h"
#include "zq/error_report.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  zq::bench::TextSizes sizes;
  std::string work = "/tmp/zq-bench-import", data;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--lines") sizes.beneficiaries = std::stoull(v);
    else if (a == "--procedures") sizes.procedures = std::stoull(v);
    else if (a == "--work") work = v;
    else if (a == "--data") data = v;
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  std::filesystem::remove_all(work);
  zq::PathSettings paths;
  paths.download_folder = work + "/AT/";
  paths.tables_folder = work + "/DTA/";
  std::filesystem::create_directories(paths.download_folder);
  std::filesystem::create_directories(paths.tables_folder);
  zq::set_log_folder(work + "/");
  if (!zq::bench::write_table_texts(paths.download_folder, sizes, data)) {
    std::fprintf(stderr, "cannot write the table texts in %s\n", paths.download_folder.c_str());
    return 1;
  }
  std::printf("cad_lines: %zu lines\nprocedure_lines: %zu lines\n", sizes.beneficiaries,
              sizes.procedures);
  std::fflush(stdout);

  int failures = 0;
  for (const auto& table : zq::transfer::kTables) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const auto t0 = Clock::now();
      const bool imported = zq::transfer::import_table(paths, table);
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      rusage ru{};
      ::getrusage(RUSAGE_SELF, &ru);
      std::string key(table.text_name.substr(0, 3));
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::printf("import_%s_seconds: %.3f s\nimport_%s_peak_rss: %.1f MB\n", key.c_str(), s,
                  key.c_str(), ru.ru_maxrss / 1024.0);
      if (key == "cad") std::printf("import_cad_target: 2.0 s, 256 MB\n");
      std::fflush(stdout);
      ::_exit(imported ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s was not imported\n", std::string(table.text_name).c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
