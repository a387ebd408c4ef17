// Benchmark of the keyed files: the bulk import of a 1,000,000-line
// beneficiary text (time and peak resident memory), the import of a
// procedure text with a duplicate-allowing description key, reads by prime
// key, and position-and-read-on of 100 records in description order.
//
//   zq_bench_keyed [--lines N] [--procedures N] [--lookups N] [--seed S]
//                  [--data DIR] [--work DIR] [--text CAD.TXT --out BEN.DTA]
//
// With --text the beneficiary import reads that text and writes --out
// (default BEN.DTA in the work folder) instead of a generated text.
#include <sys/resource.h>
#include <sys/stat.h>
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
#include "zq/keyed_file.h"
#include "zq/line_file.h"
#include "zq/records.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Options {
  std::size_t lines = 1'000'000;
  std::size_t procedures = 10'000;
  std::size_t lookups = 100'000;
  std::uint64_t seed = 20240601;
  std::string data, work, text, out;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    if (a == "--lines") o.lines = std::stoull(v);
    else if (a == "--procedures") o.procedures = std::stoull(v);
    else if (a == "--lookups") o.lookups = std::stoull(v);
    else if (a == "--seed") o.seed = std::stoull(v);
    else if (a == "--data") o.data = v;
    else if (a == "--work") o.work = v;
    else if (a == "--text") o.text = v;
    else if (a == "--out") o.out = v;
    else return false;
  }
  return true;
}

struct ImportResult {
  double seconds = 0;
  std::uint64_t lines = 0;
  std::uint64_t stored = 0;
  long peak_rss_kb = 0;
  bool ok = false;
};

// The table import as the transfer library does it: every line of the text
// written to a bulk build of the keyed file.
ImportResult import_text(const std::string& text, const std::string& out,
                         const zq::KeyedLayout& layout) {
  ImportResult r;
  const auto t0 = Clock::now();
  zq::LineReader in(text, layout.record_length);
  zq::KeyedFile file(out, layout);
  if (!in.open().is_ok() || !file.open_bulk().is_ok()) return r;
  std::vector<char> record(layout.record_length);
  zq::FileStatus st;
  while ((st = in.read(record)).is_ok()) {
    ++r.lines;
    if (file.write(record).is_ok()) ++r.stored;
  }
  r.ok = st.is_end() && file.close().is_ok() && in.close().is_ok();
  r.seconds = seconds_since(t0);
  return r;
}

// The same in a child process, so that its peak resident memory is the
// import's own.
ImportResult import_in_child(const std::string& text, const std::string& out,
                             const zq::KeyedLayout& layout) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const ImportResult r = import_text(text, out, layout);
    const ssize_t w = ::write(fds[1], &r, sizeof r);
    ::_exit(w == sizeof r ? 0 : 1);
  }
  ::close(fds[1]);
  ImportResult r;
  const bool got = ::read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!got) return {};
  r.peak_rss_kb = usage.ru_maxrss;
  return r;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Every prime key of the text's lines (records of `length` bytes).
std::vector<std::string> keys_of(const std::string& text, std::size_t length, std::size_t offset,
                                 std::size_t key_length) {
  std::vector<std::string> keys;
  zq::LineReader in(text, length);
  if (!in.open().is_ok()) return keys;
  std::vector<char> rec(length);
  while (in.read(rec).is_ok()) keys.emplace_back(rec.data() + offset, key_length);
  (void)in.close();
  return keys;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: %s [--lines N] [--procedures N] [--lookups N] [--seed S] [--data DIR]\n"
                 "          [--work DIR] [--text CAD.TXT --out BEN.DTA]\n",
                 argv[0]);
    return 2;
  }
  if (o.work.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    o.work = std::string(tmp && *tmp ? tmp : "/tmp") + "/zq-bench-keyed-" + std::to_string(::getpid());
  }
  std::filesystem::create_directories(o.work);
  const std::string data = zq::bench::data_folder(o.data);
  zq::bench::NameSource names;
  std::vector<std::string> terms;
  std::string error;
  if (!names.load(data, &error) || !zq::bench::load_terms(data, &terms, &error)) {
    std::fprintf(stderr, "%s (give the folder with --data or ZQ_DATA_DIR)\n", error.c_str());
    return 2;
  }

  // Beneficiaries.
  std::string cad = o.text;
  if (cad.empty()) {
    cad = o.work + "/CAD.TXT";
    if (!zq::bench::write_beneficiary_text(cad, o.lines, o.seed, names)) {
      std::fprintf(stderr, "cannot write %s\n", cad.c_str());
      return 1;
    }
  }
  const std::string ben = o.out.empty() ? o.work + "/BEN.DTA" : o.out;
  const ImportResult imp = import_in_child(cad, ben, zq::layouts::beneficiaries);
  if (!imp.ok) {
    std::fprintf(stderr, "beneficiary import failed\n");
    return 1;
  }
  std::printf("beneficiary_lines: %llu lines\n", static_cast<unsigned long long>(imp.lines));
  std::printf("beneficiary_records_stored: %llu records\n",
              static_cast<unsigned long long>(imp.stored));
  std::printf("bulk_import_time: %.3f s  (target <= 2.0 s; classic B-tree handler ~10 s)\n",
              imp.seconds);
  std::printf("bulk_import_speedup_vs_classic: %.1f x  (target >= 5)\n", 10.0 / imp.seconds);
  std::printf("bulk_import_peak_rss: %.1f MB  (target <= 256 MB)\n",
              static_cast<double>(imp.peak_rss_kb) / 1024.0);
  std::printf("bulk_import_rate: %.0f lines/s\n", static_cast<double>(imp.lines) / imp.seconds);
  struct stat st{};
  if (::stat(ben.c_str(), &st) == 0)
    std::printf("beneficiary_file_size: %.1f MB\n", static_cast<double>(st.st_size) / 1048576.0);

  // Procedures: a description key with duplicates.
  const std::string amb_text = o.work + "/AMB.TXT";
  const std::string amb = o.work + "/AMB.DTA";
  if (!zq::bench::write_procedure_text(amb_text, o.procedures, o.seed + 1, terms)) return 1;
  const ImportResult pimp = import_in_child(amb_text, amb, zq::layouts::amb);
  if (!pimp.ok) {
    std::fprintf(stderr, "procedure import failed\n");
    return 1;
  }
  std::printf("procedure_lines: %llu lines\n", static_cast<unsigned long long>(pimp.lines));
  std::printf("procedure_bulk_import_time: %.2f ms\n", pimp.seconds * 1000.0);

  // Reads by prime key, random CPFs of the text.
  std::mt19937_64 rng(o.seed + 2);
  {
    const std::vector<std::string> cpfs = keys_of(cad, 97, 0, 11);
    zq::KeyedFile f(ben, zq::layouts::beneficiaries);
    if (cpfs.empty() || !f.open(zq::OpenMode::input).is_ok()) return 1;
    zq::beneficiary_record r;
    std::span<char> rec(reinterpret_cast<char*>(&r), sizeof r);
    std::vector<double> us;
    us.reserve(o.lookups);
    std::size_t found = 0;
    for (std::size_t i = 0; i < o.lookups + 1000; ++i) {
      std::memcpy(r.cpf, cpfs[rng() % cpfs.size()].data(), 11);
      const auto t0 = Clock::now();
      const bool ok = f.read(0, rec).is_ok();
      const double t = seconds_since(t0) * 1e6;
      if (i < 1000) continue;  // warm-up
      us.push_back(t);
      found += ok;
    }
    (void)f.close();
    const double med = median(us);
    std::printf("read_by_prime_key_median: %.2f us  (target <= 5 us; classic handler ~12 us)\n", med);
    std::printf("read_by_prime_key_speedup_vs_classic: %.1f x  (target >= 2)\n", 12.0 / med);
    std::printf("read_by_prime_key_p99: %.2f us\n", percentile(us, 0.99));
    std::printf("read_by_prime_key_found: %zu of %zu lookups\n", found, us.size());
  }

  // 100 records in description order from a random description.
  {
    std::vector<std::string> descs = keys_of(amb_text, 58, 8, 50);
    std::sort(descs.begin(), descs.end());
    zq::KeyedFile f(amb, zq::layouts::amb);
    if (descs.size() < 200 || !f.open(zq::OpenMode::input).is_ok()) return 1;
    zq::amb_record r;
    std::span<char> rec(reinterpret_cast<char*>(&r), sizeof r);
    std::vector<double> ms;
    std::size_t short_runs = 0;
    for (int i = 0; i < 1100; ++i) {
      std::memcpy(r.amb_description, descs[rng() % (descs.size() - 150)].data(), 50);
      const auto t0 = Clock::now();
      int n = 0;
      if (f.start(1, zq::Position::greater_or_equal, rec).is_ok())
        while (n < 100 && f.read_next(rec).is_ok()) ++n;
      const double t = seconds_since(t0) * 1e3;
      if (i < 100) continue;
      ms.push_back(t);
      short_runs += n < 100;
    }
    (void)f.close();
    std::printf("start_and_100_reads_by_description_median: %.3f ms  (target <= 0.5 ms)\n",
                median(ms));
    std::printf("start_and_100_reads_by_description_p99: %.3f ms\n", percentile(ms, 0.99));
    if (short_runs) std::printf("start_and_100_reads_short_runs: %zu runs\n", short_runs);
  }
  if (o.work.find("/zq-bench-keyed-") != std::string::npos && o.out.empty())
    std::filesystem::remove_all(o.work);
  return 0;
}
