// ZQREL over a busy clinic's HON.DTA: N records (default 200,000) over the
// twelve months of 2025 and 20 providers, written with the keyed-file
// layer. Times the whole ZQREL process (start to exit, best of --runs) for
// one provider's month and for the whole year, both to a CSV file, and its
// peak memory for the year over files of N/4, N/2 and N records (flat in
// the number of records): the anonymous memory (heap, stacks), and the
// whole resident set, which also counts the file's pages that SQLite's
// memory map touched (shared page cache, bounded by one batch's pages).
//
//   zq_bench_report [--records N] [--runs 5] [--work DIR] [--data DIR] [--keep 1]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "text_gen.h"
#include "zq/field.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"
#include "zq/records.h"

namespace {

namespace fs = std::filesystem;
using zq::confirmed_procedure;

struct Run {
  double seconds = 0;
  double peak_mb = 0;       // peak resident set, file pages of the memory map included
  double peak_anon_mb = 0;  // peak of RssAnon, sampled every millisecond: the heap and stacks
  int status = -1;
};

// RssAnon and VmRSS of the running ZQREL in MB (0 when it is gone, or not
// yet ZQREL: between fork and exec the child is a copy of this benchmark,
// which is also why the rusage peak, carried across exec, is not used).
void sample(pid_t pid, double& anon, double& rss) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return;
  char line[256];
  double a = 0, r = 0;
  bool zqrel = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "Name:", 5) == 0) zqrel = std::strstr(line, "ZQREL") != nullptr;
    if (std::strncmp(line, "RssAnon:", 8) == 0) a = std::atof(line + 8) / 1024.0;
    if (std::strncmp(line, "VmRSS:", 6) == 0) r = std::atof(line + 6) / 1024.0;
  }
  std::fclose(f);
  if (!zqrel) return;
  anon = std::max(anon, a);
  rss = std::max(rss, r);
}

// Runs ZQREL with `args` on drive `drive`: wall time and peak memory.
Run run_zqrel(const std::string& drive, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  const std::string program = ZQREL_PROGRAM;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("ZQ_DRIVE_C", drive.c_str(), 1);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage ru{};
  Run r;
  // The sampling costs the child nothing; the wall time includes up to one
  // sampling interval.
  while (::wait4(pid, &status, WNOHANG, &ru) == 0) {
    sample(pid, r.peak_anon_mb, r.peak_mb);
    ::usleep(1000);
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

Run best_of(int runs, const std::string& drive, const std::vector<std::string>& args) {
  Run best;
  best.seconds = 1e9;
  for (int i = 0; i < runs; ++i) {
    const Run r = run_zqrel(drive, args);
    if (r.status != 0) {
      std::fprintf(stderr, "ZQREL ended with %d\n", r.status);
      std::exit(1);
    }
    if (r.seconds < best.seconds) best = r;
  }
  return best;
}

std::string digits(std::uint64_t v, int width) {
  std::string s(static_cast<std::size_t>(width), '0');
  zq::put_digits(std::span<char>(s), v);
  return s;
}

// A drive with HON.DTA of `count` records, as 20 providers' confirmations
// over 2025 would leave it.
void make_drive(const std::string& drive, std::size_t count, const std::string& data) {
  fs::remove_all(drive);
  fs::create_directories(drive + "/ZQ/DTA");
  fs::create_directories(drive + "/ZQ/PRG");
  std::mt19937_64 rng(15);
  zq::bench::NameSource names;
  std::vector<std::string> terms;
  std::string error;
  if (!names.load(data, &error) || !zq::bench::load_terms(data, &terms, &error)) {
    std::fprintf(stderr, "name lists: %s\n", error.c_str());
    std::exit(1);
  }
  // 20,000 beneficiaries, 400 procedures.
  std::vector<std::string> people(20000), codes(400), descriptions(400);
  for (auto& p : people) p = names.name(rng);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    codes[i] = zq::bench::make_procedure_code(rng);
    descriptions[i] = terms[rng() % terms.size()];
  }
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  zq::KeyedFile hon(drive + "/ZQ/DTA/HON.DTA", zq::layouts::confirmed);
  if (!hon.open_bulk().is_ok()) std::exit(1);
  std::size_t written = 0;
  for (std::uint64_t n = 0; written < count; ++n) {
    const int month = static_cast<int>(rng() % 12);
    const int day = 1 + static_cast<int>(rng() % static_cast<unsigned>(kDays[month]));
    const std::size_t who = rng() % people.size(), what = rng() % codes.size();
    confirmed_procedure p;
    std::memset(&p, ' ', sizeof p);
    zq::put_text(zq::span(p.run_date), "2025" + digits(static_cast<unsigned>(month + 1), 2) +
                                           digits(static_cast<unsigned>(day), 2));
    zq::put_text(zq::span(p.beneficiary_code), digits(who, 5));
    zq::put_text(zq::span(p.provider_code), digits(12 + 11 * (rng() % 20), 4));
    zq::put_text(zq::span(p.procedure_code), codes[what]);
    zq::put_text(zq::span(p.beneficiary_flag), "1");
    zq::put_text(zq::span(p.central_number_1), digits(n + 1, 7));
    zq::put_text(zq::span(p.central_number_2), "2025" + digits(static_cast<unsigned>(month + 1), 2) +
                                                   digits(static_cast<unsigned>(day), 2));
    zq::put_text(zq::span(p.central_number_3), digits(rng() % 240000, 6));
    zq::put_text(zq::span(p.procedure_description), descriptions[what]);
    zq::put_text(zq::span(p.beneficiary_name), people[who]);
    zq::put_text(zq::span(p.error_mark), rng() % 100 == 0 ? "ERRO " : "");
    if (hon.write(std::span<const char>(reinterpret_cast<const char*>(&p), sizeof p)).is_ok())
      ++written;
  }
  if (!hon.close().is_ok()) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t records = 200000;
  int runs = 5;
  std::string work = (fs::temp_directory_path() / "zq-bench-report").string();
  std::string data;
  bool keep = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--records") records = std::stoul(v);
    else if (a == "--runs") runs = std::stoi(v);
    else if (a == "--work") work = v;
    else if (a == "--data") data = v;
    else if (a == "--keep") keep = v == "1";
  }
  data = zq::bench::data_folder(data);
  const std::vector<std::string> month = {"faturamento", "--prestador=0045", "--mes=06/2025",
                                          "--formato=csv", "--saida=" + work + "/mes.csv"};
  const std::vector<std::string> year = {"faturamento", "--de=01/01/2025", "--ate=31/12/2025",
                                         "--formato=csv", "--saida=" + work + "/ano.csv"};
  std::vector<double> peaks;
  for (const std::size_t n : {records / 4, records / 2, records}) {
    const std::string drive = work + "/C" + std::to_string(n);
    make_drive(drive, n, data);
    const Run y = best_of(runs, drive, year);
    peaks.push_back(y.peak_anon_mb);
    std::printf("year_csv_peak_%zu_records: anon %.1f MB, rss %.1f MB\n", n, y.peak_anon_mb, y.peak_mb);
    if (n != records) continue;
    const Run m = best_of(runs, drive, month);
    std::printf("records: %zu (HON.DTA %.1f MB)\n", n,
                static_cast<double>(fs::file_size(drive + "/ZQ/DTA/HON.DTA")) / 1e6);
    std::printf("one_provider_month_csv: %.3f s, %ju bytes, peak %.1f MB  (target <= 0.2 s)\n",
                m.seconds, static_cast<std::uintmax_t>(fs::file_size(work + "/mes.csv")), m.peak_mb);
    std::printf("whole_year_csv: %.3f s, %ju bytes  (target <= 2 s)\n", y.seconds,
                static_cast<std::uintmax_t>(fs::file_size(work + "/ano.csv")));
  }
  std::printf("peak_anon_growth_%zu_to_%zu_records: %.1f MB  (flat: about 0)\n", records / 4, records,
              peaks.back() - peaks.front());
  if (!keep) fs::remove_all(work);
  return 0;
}
