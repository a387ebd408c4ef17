// Benchmark of import_table: CAD.TXT of each size given (default
// 1,000,000 lines) and the 10,000-line AMB.TXT, TUS.TXT and TXA.TXT, each
// imported in a child process of its own so that its peak resident memory is
// its own; beside each CAD.TXT the time of `LC_ALL=C sort --parallel=1` of
// the same text (into a file of the same folder).
//
//   zq_bench_import [--lines N[,N...]] [--procedures N] [--work DIR] [--data DIR]
//
// Targets: CAD.TXT at most as long as the sort, with at most 64 MB peak
// memory at any size, and the time linear in the size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "import_table.h"
#include "table_texts.h"
#include "zq/error_report.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds and peak memory (MB) of `LC_ALL=C sort --parallel=1 IN -o OUT`.
std::pair<double, double> time_sort(const std::string& in, const std::string& out) {
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("LC_ALL", "C", 1);
    ::execlp("sort", "sort", "--parallel=1", in.c_str(), "-o", out.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage ru{};
  ::wait4(pid, &status, 0, &ru);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  std::filesystem::remove(out);
  return {s, ru.ru_maxrss / 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
  zq::bench::TextSizes sizes;
  std::vector<std::size_t> lines = {1000000};
  std::string work = "/tmp/zq-bench-import", data;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--lines") {
      lines.clear();
      std::stringstream list(v);
      for (std::string n; std::getline(list, n, ',');) lines.push_back(std::stoull(n));
    } else if (a == "--procedures") {
      sizes.procedures = std::stoull(v);
    } else if (a == "--work") {
      work = v;
    } else if (a == "--data") {
      data = v;
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  int failures = 0;
  for (const std::size_t n : lines) {
    sizes.beneficiaries = n;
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
    const std::string tag = "cad_" + std::to_string(n);
    std::printf("%s_lines: %zu lines\nprocedure_lines: %zu lines\n", tag.c_str(), n, sizes.procedures);
    const auto [sort_s, sort_mb] = time_sort(paths.download_folder + "CAD.TXT", work + "/sorted.txt");
    std::printf("%s_sort_seconds: %.3f s (LC_ALL=C sort --parallel=1, %.1f MB)\n", tag.c_str(), sort_s, sort_mb);
    std::fflush(stdout);
    for (const auto& table : zq::transfer::kTables) {
      std::string key(table.text_name.substr(0, 3));
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (key != "cad" && n != lines.front()) continue;
      const pid_t pid = ::fork();
      if (pid == 0) {
        const auto t0 = Clock::now();
        const bool imported = zq::transfer::import_table(paths, table);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        rusage ru{};
        ::getrusage(RUSAGE_SELF, &ru);
        const std::string name = key == "cad" ? tag : key;
        std::printf("import_%s_seconds: %.3f s\nimport_%s_peak_rss: %.1f MB\n", name.c_str(), s,
                    name.c_str(), ru.ru_maxrss / 1024.0);
        if (key == "cad")
          std::printf("import_%s_ratio_to_sort: %.2f x (target <= 1.0; peak target <= 64 MB)\n"
                      "import_%s_microseconds_per_line: %.3f us\n",
                      tag.c_str(), s / sort_s, tag.c_str(), s * 1e6 / static_cast<double>(n));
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
  }
  return failures == 0 ? 0 : 1;
}
