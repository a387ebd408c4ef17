// Load benchmark: N terminals (default 200), each its own installation and
// provider, authorize and confirm three procedures at the same time
// against one local central.
//
//   bench_fleet [terminals] [pause_ms]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fleet.h"
#include "test_drive.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const int pause_ms = argc > 2 ? std::atoi(argv[2]) : 200;
  zq::test::LocalCentral central;
  const std::string base = zq::test::fresh_folder("bench-fleet");
  zq::test::FleetResult r = zq::test::run_fleet(central, base, count, pause_ms, 1200);
  int completed = 0;
  double slowest = 0, total = 0;
  for (const auto& t : r.runs) {
    if (t.exit_status == 0 && zq::test::confirmed_records(t.drive).size() == 2) ++completed;
    slowest = std::max(slowest, t.seconds);
    total += t.seconds;
  }
  std::printf("terminals: %d\n", count);
  std::printf("pause: %d ms\n", pause_ms);
  std::printf("completed round trips: %d\n", completed);
  std::printf("wall time: %.2f s\n", r.wall_seconds);
  std::printf("round trips per second: %.2f /s\n", completed / r.wall_seconds);
  std::printf("slowest round trip: %.2f s\n", slowest);
  std::printf("mean round trip: %.2f s\n", total / std::max(1, count));
  return completed == count ? 0 : 1;
}
