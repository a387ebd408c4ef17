// zq_line_proxy TARGET_PORT ROUND_TRIP_MS [BYTES_PER_SECOND]
//
// The test support's line proxy as a program, for the client benchmark:
// prints "READY port=N", then answers each line on its standard input with
// "round_trips=N connections=N" (of the last connection that ended), and
// ends at the end of its input.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "line_proxy.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zq_line_proxy TARGET_PORT ROUND_TRIP_MS [BYTES_PER_SECOND]\n");
    return 2;
  }
  zq::test::LineShape shape;
  shape.round_trip_ms = std::atoi(argv[2]);
  if (argc > 3) shape.bytes_per_second = std::atof(argv[3]);
  zq::test::LineProxy proxy(std::atoi(argv[1]), shape);
  if (proxy.port() == 0) {
    std::fprintf(stderr, "zq_line_proxy: cannot listen\n");
    return 1;
  }
  std::printf("READY port=%d\n", proxy.port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::printf("round_trips=%d connections=%d\n", proxy.last_round_trips(), proxy.connections());
    std::fflush(stdout);
  }
  return 0;
}
