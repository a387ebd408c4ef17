// What the send's wait for its client costs: the library call "1" (send,
// which waits until the client has put the file) against the call "3"
// (fetch, which only starts its client), from the calling process's side,
// on loopback and through the test support's line proxy at a 50 ms round
// trip. The difference is the send's added time: about one client run.
//
//   zq_bench_send [RUNS]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "line_proxy.h"
#include "local_central.h"
#include "test_drive.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One library call in a child process, as the terminal makes it; its time
// in ms, or -1 when the call did not answer "0".
double timed_call(const zq::test::TestDrive& drive, const char* code) {
  ::setenv("ZQ_SCREEN", ("script:" + drive.root() + "/screen-script.txt").c_str(), 1);
  ::setenv("ZQ_SCREEN_LOG", drive.transcript_path().c_str(), 1);
  const std::string command = std::string(ZQXFR_CALL) + " " + zq::test::stage_dir() + "/ZQXFR.DLL ZQXFR " +
                              code + " 0012.REQ";
  const auto t0 = Clock::now();
  std::FILE* out = ::popen(command.c_str(), "r");
  if (!out) return -1;
  char buf[256] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, out);
  ::pclose(out);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return std::string(buf, n).rfind("result=0", 0) == 0 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  zq::test::LocalCentral central;
  int failures = 0;
  for (const int rtt : {0, 50}) {
    std::unique_ptr<zq::test::LineProxy> line;
    auto server = central.server_settings();
    if (rtt > 0) {
      line = std::make_unique<zq::test::LineProxy>(central.port(), zq::test::LineShape{rtt, 0});
      server["sftp_server_address"] = "127.0.0.1:" + std::to_string(line->port());
    }
    zq::test::TestDrive drive(10);
    for (const char* folder : {"TX", "RX"}) std::filesystem::create_directories(drive.root() + "/ZQ/" + folder);
    drive.write_ini({{"server", server},
                     {"paths", {{"client_program", zq::test::stage_dir() + "/ZQXCL.EXE"}}}});
    zq::test::write_file(drive.root() + "/screen-script.txt", "");
    zq::test::write_file(drive.root() + "/ZQ/TX/0012.REQ", std::string(154 * 3, '0') + "\r\n");
    std::vector<double> send, fetch;
    for (int i = 0; i < runs; ++i) {
      const double s = timed_call(drive, "1");
      const double f = timed_call(drive, "3");
      if (s < 0 || f < 0) ++failures;
      send.push_back(s);
      fetch.push_back(f);
    }
    std::printf("send_call_median_rtt_%d: %.0f ms (waits for its client)\n", rtt, median(send));
    std::printf("fetch_call_median_rtt_%d: %.0f ms (starts its client)\n", rtt, median(fetch));
    std::printf("send_added_time_median_rtt_%d: %.0f ms\n", rtt, median(send) - median(fetch));
  }
  return failures == 0 ? 0 : 1;
}
