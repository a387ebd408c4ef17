// A TCP forwarder on 127.0.0.1 that makes loopback look like a clinic's
// line: every chunk is held for half the round trip in each direction, and
// each direction carries at most `bytes_per_second` (0: no limit), queued
// behind the chunks before it as on a real link. It can also cut every
// connection once a number of bytes went one way, as a server that goes
// away in the middle of a transfer.
//
// It counts the network round trips of each connection (given a delay):
// the client's sends fall into waves, a wave starting with a send (or the
// end of its data) that comes at least 0.9 round trips after the start of
// the one before and after bytes the server sent once it had the one before
// reached the client, so the client must have waited for the server in
// between. A client slowed down by a busy machine, that got no answer in
// the meantime, was not waiting, and its sends stay in their wave.
// The TCP connection is one round trip, each wait after the first wave one
// more: the count is the number of waves. What the client sends without
// waiting, or in answer to the server without the server waiting for it
// (window updates), falls into a wave already counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zq::test {

struct LineShape {
  int round_trip_ms = 0;
  double bytes_per_second = 0;  // each direction; 0: no limit
  // Cut the connection after this many bytes went from the server to the
  // client (or from the client to the server); -1: never.
  std::int64_t cut_after_server_bytes = -1;
  std::int64_t cut_after_client_bytes = -1;
};

class LineProxy {
 public:
  LineProxy(int target_port, LineShape shape);
  ~LineProxy();
  LineProxy(const LineProxy&) = delete;
  LineProxy& operator=(const LineProxy&) = delete;

  int port() const { return port_; }
  // Changes the line's round trip and rate from now on, for the
  // connections already open too (a line that slows down in the middle of
  // an exchange); the cuts stay as they were.
  void reshape(int round_trip_ms, double bytes_per_second);
  // The round trips of the last connection that ended; the connections so far.
  int last_round_trips() const { return last_round_trips_.load(); }
  int connections() const { return connections_.load(); }

 private:
  struct Link;
  void accept_loop();
  void pump(std::shared_ptr<Link> link, bool from_client);
  static void count_wave(Link& link, int round_trip_ms);

  int target_port_;
  const LineShape shape_;
  std::atomic<int> round_trip_ms_;
  std::atomic<double> bytes_per_second_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> last_round_trips_{0};
  std::atomic<int> connections_{0};
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace zq::test
