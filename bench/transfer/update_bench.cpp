// Benchmark of a whole update (code "4") from the local central on
// 127.0.0.1 fetching CAD.TXT (1,000,000 lines) and the 10,000-line AMB.TXT,
// TUS.TXT and TXA.TXT, for several pause lengths of the library's set.
//
//   zq_bench_update [--pauses 250,500,1000] [--lines N] [--procedures N]
//                   [--rtt MS --rate BYTES_PER_S]
//
// With --rtt and --rate the client reaches the central through the test
// support's line proxy (half the round trip each way, the rate each way),
// and the whole update is also given against the time the texts' bytes
// need at that rate: the update waits for a client that outlasts its
// pauses, so on a slow line it should take about that time plus the
// pauses (target: at most 1.2 times the bytes' time, plus the pauses).
//
// For each pause it prints when the stamp file and the four texts were in
// place (from the start of the call), how long the table fetch took after
// the second client start, the whole call, and whether the tables were
// installed (the state file holds the server's stamps). The update waits
// one pause for the stamp file and two for the tables, so a pause is long
// enough when it covers the stamp fetch and half the table fetch.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "line_proxy.h"
#include "local_central.h"
#include "table_texts.h"
#include "test_drive.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kStamps = "202406012024060120240601";

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> pauses = {250, 500, 1000};
  zq::bench::TextSizes sizes;
  int rtt_ms = 0;
  double rate = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--pauses") {
      pauses.clear();
      std::stringstream s(v);
      for (std::string p; std::getline(s, p, ',');) pauses.push_back(std::stoi(p));
    } else if (a == "--lines") {
      sizes.beneficiaries = std::stoull(v);
    } else if (a == "--procedures") {
      sizes.procedures = std::stoull(v);
    } else if (a == "--rtt") {
      rtt_ms = std::stoi(v);
    } else if (a == "--rate") {
      rate = std::stod(v);
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  const std::string client = zq::test::stage_dir() + "/ZQXCL.EXE";
  if (!zq::test::exists(client)) {
    std::fprintf(stderr, "no staged client at %s\n", client.c_str());
    return 1;
  }
  zq::test::LocalCentral central;
  const std::string texts = zq::test::fresh_folder("-texts") + "/";
  if (!zq::bench::write_table_texts(texts, sizes)) return 1;
  const char* names[] = {"CAD.TXT", "AMB.TXT", "TUS.TXT", "TXA.TXT"};
  for (const char* n : names) central.publish(n, zq::test::read_file(texts + n));
  central.publish("SFTP.INI", std::string(kStamps) + "\r\n");
  std::uintmax_t text_bytes = 0;
  for (const char* n : names) text_bytes += std::filesystem::file_size(texts + n);
  std::unique_ptr<zq::test::LineProxy> line;
  auto server = central.server_settings();
  if (rtt_ms > 0 || rate > 0) {
    line = std::make_unique<zq::test::LineProxy>(central.port(), zq::test::LineShape{rtt_ms, rate});
    server["sftp_server_address"] = "127.0.0.1:" + std::to_string(line->port());
  }
  std::printf("cad_lines: %zu lines\nprocedure_lines: %zu lines\ntext_bytes: %ju bytes\n",
              sizes.beneficiaries, sizes.procedures, text_bytes);
  if (line)
    std::printf("link: proxy, round trip %d ms, %.0f bytes/s each way\n", rtt_ms, rate);
  else
    std::printf("link: loopback\n");

  int failures = 0;
  for (int pause : pauses) {
    zq::test::TestDrive drive(pause);
    for (const char* folder : {"AT", "DTA", "TX", "RX"})
      std::filesystem::create_directories(drive.root() + "/ZQ/" + folder);
    drive.write_ini({{"server", server}, {"paths", {{"client_program", client}}}});
    const std::string screen_script = drive.root() + "/screen-script.txt";
    zq::test::write_file(screen_script, "");
    const std::string at = drive.root() + "/ZQ/AT/";
    const std::string stamp_file = drive.root() + "/ZQ/PRG/SFTP.INI";
    const std::string script = drive.root() + "/ZQ/PRG/SFTP.TXT";

    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("ZQ_SCREEN", ("script:" + screen_script).c_str(), 1);
      ::setenv("ZQ_SCREEN_LOG", drive.transcript_path().c_str(), 1);
      const std::string lib = zq::test::stage_dir() + "/ZQXFR.DLL";
      ::execl(ZQXFR_CALL, ZQXFR_CALL, lib.c_str(), "ZQXFR", "4", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    double stamp_at = -1, second_start_at = -1, texts_at = -1;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (stamp_at < 0 && zq::test::exists(stamp_file)) stamp_at = since(t0);
      if (second_start_at < 0 && zq::test::read_file(script).find("CAD.TXT") != std::string::npos)
        second_start_at = since(t0);
      if (texts_at < 0 && std::all_of(std::begin(names), std::end(names), [&](const char* n) {
            return zq::test::exists(at + n);
          }))
        texts_at = since(t0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double call = since(t0);
    // The second client may still be fetching: follow it to its end, so that
    // the fetch time is known even when the waits were too short, and so
    // that it is gone before the next drive is laid out.
    const std::string client_log = drive.root() + "/ZQ/PRG/ZQXCL.LOG";
    const auto client_runs_ended = [&] {
      const std::string log = zq::test::read_file(client_log);
      std::size_t n = 0;
      for (std::size_t p = 0; (p = log.find("] end: ", p)) != std::string::npos; ++p) ++n;
      return n >= 2;
    };
    while (!client_runs_ended() && since(t0) < call + 300) {
      if (texts_at < 0 && std::all_of(std::begin(names), std::end(names), [&](const char* n) {
            return zq::test::exists(at + n);
          }))
        texts_at = since(t0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool installed =
        zq::test::read_file(drive.root() + "/ZQ/PRG/SFTP.DTA") == kStamps;
    if (!installed) ++failures;
    std::printf("pause_%d_stamp_file_in_place: %.3f s\n", pause, stamp_at);
    std::printf("pause_%d_second_client_start: %.3f s\n", pause, second_start_at);
    std::printf("pause_%d_texts_in_place: %.3f s\n", pause, texts_at);
    if (texts_at >= 0 && second_start_at >= 0)
      std::printf("pause_%d_table_fetch: %.3f s (waits: %.3f s)\n", pause,
                  texts_at - second_start_at, 2 * pause / 1000.0);
    std::printf("pause_%d_whole_update: %.3f s\n", pause, call);
    if (rate > 0) {
      const double at_rate = static_cast<double>(text_bytes) / rate;
      const double pauses_s = 3 * pause / 1000.0;
      std::printf("pause_%d_bytes_at_rate: %.3f s\n", pause, at_rate);
      std::printf("pause_%d_whole_update_target: %.3f s (1.2 x bytes at rate + the three pauses)\n", pause,
                  1.2 * at_rate + pauses_s);
      if (texts_at >= 0 && second_start_at >= 0)
        std::printf("pause_%d_table_fetch_over_bytes_at_rate: %.2f\n", pause,
                    (texts_at - second_start_at) / at_rate);
    }
    std::printf("pause_%d_tables_installed: %d (1 yes, 0 no)\n", pause, installed ? 1 : 0);
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}
