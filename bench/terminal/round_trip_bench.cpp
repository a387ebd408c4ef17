// The time from the event "A" at the grid prompt to the result grid, with
// the local central answering at once, measured through the script
// front-end: the staged terminal, the real library and client. A watcher
// timestamps each transcript line as it appears. Reported beside the length
// of one "CONTA-TEMPO" pause, for several pauses; target: at most two
// pauses plus 0.5 s. Also the run time of one client run (a fetch that
// finds nothing, as most wait cycles do), which bounds the pause from
// below: a shorter pause starts clients faster than they finish.
//
// The link to a real central is slower than 127.0.0.1, so every figure is
// also taken through the line proxy of the test support, which delays each
// direction by half a given round-trip time (50 and 100 ms).
//
// Usage: zq_bench_terminal_round_trip [RUNS] [PAUSE_MS...]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "line_proxy.h"
#include "local_central.h"
#include "terminal_case.h"

using namespace zq::test;
using Clock = std::chrono::steady_clock;

namespace {

struct Seen {
  nlohmann::json line;
  Clock::time_point at;
};

// Follows the transcript file and timestamps each complete line.
class Watcher {
 public:
  explicit Watcher(std::string path) : path_(std::move(path)), thread_([this] { follow(); }) {}
  std::vector<Seen> stop() {
    done_ = true;
    thread_.join();
    return std::move(seen_);
  }

 private:
  void follow() {
    std::string pending;
    std::size_t offset = 0;
    for (;;) {
      const bool last = done_;
      std::ifstream in(path_, std::ios::binary);
      if (in) {
        in.seekg(static_cast<std::streamoff>(offset));
        std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset += chunk.size();
        pending += chunk;
        const auto now = Clock::now();
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
          seen_.push_back({nlohmann::json::parse(pending.substr(0, nl)), now});
          pending.erase(0, nl + 1);
        }
      }
      if (last) return;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  std::string path_;
  std::atomic<bool> done_{false};
  std::vector<Seen> seen_;
  std::thread thread_;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);  // a peer of the proxy may go away first
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  std::vector<int> pauses;
  for (int i = 2; i < argc; ++i) pauses.push_back(std::atoi(argv[i]));
  if (pauses.empty()) pauses = {50, 100, 200, 300, 500, 1000};

  LocalCentral central;
  const std::string script = std::string(kToGrid) + add_by_code("00040301") + add_by_code("10101012") +
                             "GET-TIPO event=A\nROT-CONFIRMA event=X\n" + kLeave;
  std::vector<std::unique_ptr<zq::test::LineProxy>> proxies;

  for (const int rtt : {0, 50, 100}) {
    auto server = central.server_settings();
    if (rtt > 0) {
      proxies.push_back(std::make_unique<zq::test::LineProxy>(central.port(), zq::test::LineShape{.round_trip_ms = rtt}));
      server["sftp_server_address"] = "127.0.0.1:" + std::to_string(proxies.back()->port());
    }
    std::string last_drive;
    for (const int pause : pauses) {
      std::vector<double> a_to_grid, cycles;
      for (int run = 0; run < runs; ++run) {
        InstalledDrive drive;
        drive.write_set("ZQAUT", pause);
        drive.write_set("ZQXFR", pause);
        write_fixture_tables();
        drive.write_ini({{"server", server}});
        Watcher watcher(drive.transcript_path());
        const RunResult r = drive.run_terminal(script);
        const std::vector<Seen> seen = watcher.stop();
        if (r.exit_status != 0) {
          std::fprintf(stderr, "terminal run failed (%d): %s\n", r.exit_status, r.err.c_str());
          return 1;
        }
        Clock::time_point a{}, grid{};
        bool analysed = false;
        int waits = 0;
        for (const Seen& s : seen) {
          const std::string p = s.line.value("procedure", "");
          if (p == "GET-TIPO" && s.line.value("event_code", "") == "A") a = s.at;
          if (a != Clock::time_point{} && !analysed && p == "CONTA-TEMPO") ++waits;
          if (p == "PUT-AVISO" && s.line.value("notice_text", "").rfind("ANÁLISE", 0) == 0) analysed = true;
          if (analysed && p == "PUT-MATRIZ" && grid == Clock::time_point{}) grid = s.at;
        }
        a_to_grid.push_back(std::chrono::duration<double, std::milli>(grid - a).count());
        cycles.push_back(waits);
        last_drive = drive.root();
      }
      const std::string tag = "rtt_" + std::to_string(rtt) + "_pause_" + std::to_string(pause);
      std::printf("a_to_result_grid_median_%s: %.0f ms (pause %d ms; target <= %d ms: two pauses + 500 ms)\n",
                  tag.c_str(), median(a_to_grid), pause, 2 * pause + 500);
      std::printf("a_to_result_grid_max_%s: %.0f ms\n", tag.c_str(),
                  *std::max_element(a_to_grid.begin(), a_to_grid.end()));
      std::printf("wait_cycles_median_%s: %.0f cycles\n", tag.c_str(), median(cycles));
    }
    // One client run as a wait cycle starts it: the last script the library
    // wrote (a fetch of an answer that is no longer there).
    std::vector<double> client;
    for (int i = 0; i < 10; ++i) {
      const auto t0 = Clock::now();
      (void)run_program(stage_dir() + "/ZQXCL.EXE", {}, {{"ZQ_DRIVE_C", last_drive}});
      client.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::printf("client_run_median_rtt_%d: %.0f ms\n", rtt, median(client));
    std::printf("client_run_max_rtt_%d: %.0f ms\n", rtt, *std::max_element(client.begin(), client.end()));
  }
  return 0;
}
