#include "line_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>

namespace zq::test {

namespace {

using Clock = std::chrono::steady_clock;

// Small reads, so that a rate limit spreads the bytes as a line would.
constexpr std::size_t kChunk = 16 * 1024;

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void no_delay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Closes with a reset, as a dropped connection looks to its peer.
void reset(int fd) {
  linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::shutdown(fd, SHUT_RDWR);
}

}  // namespace

struct LineProxy::Link {
  int client = -1;
  int server = -1;
  std::mutex mutex;
  // The client's sends in waves: a wave starts with a send that came at
  // least most of a round trip after the start of the last one, and after
  // an answer to the last one reached the client (a client slowed down by
  // a busy machine, that got nothing from the server since, was not waiting
  // for it, however long it took).
  Clock::time_point wave_start{};
  int waves = 0;
  // The last wave whose bytes the server got, and the last wave an answer
  // to which the client got (server bytes read after that wave reached the
  // server).
  std::atomic<int> wave_at_server{0};
  std::atomic<int> answered_wave{0};
  std::atomic<int> open_pumps{2};
  std::atomic<bool> cut{false};
};

LineProxy::LineProxy(int target_port, LineShape shape)
    : target_port_(target_port),
      shape_(shape),
      round_trip_ms_(shape.round_trip_ms),
      bytes_per_second_(shape.bytes_per_second) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_fd_, 64) != 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    return;
  }
  socklen_t n = sizeof a;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &n);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

void LineProxy::reshape(int round_trip_ms, double bytes_per_second) {
  round_trip_ms_ = round_trip_ms;
  bytes_per_second_ = bytes_per_second;
}

LineProxy::~LineProxy() {
  stopping_ = true;
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  std::lock_guard<std::mutex> lock(threads_mutex_);
  for (std::thread& t : threads_) t.join();
}

void LineProxy::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int server = connect_to(target_port_);
    if (server < 0) {
      ::close(client);
      continue;
    }
    no_delay(client);
    no_delay(server);
    ++connections_;
    auto link = std::make_shared<Link>();
    link->client = client;
    link->server = server;
    std::lock_guard<std::mutex> lock(threads_mutex_);
    threads_.emplace_back([this, link] { pump(link, true); });
    threads_.emplace_back([this, link] { pump(link, false); });
  }
}

// Client data (or its end) arrived now.
void LineProxy::count_wave(Link& link, int round_trip_ms) {
  const Clock::time_point now = Clock::now();
  if (link.waves == 0 || (now - link.wave_start >= std::chrono::microseconds(round_trip_ms * 900) &&
                          link.answered_wave.load() >= link.waves)) {
    ++link.waves;
    link.wave_start = now;
  }
}

// One direction of a link: reads, holds each chunk until its time, writes.
void LineProxy::pump(std::shared_ptr<Link> link, bool from_client) {
  const int from = from_client ? link->client : link->server;
  const int to = from_client ? link->server : link->client;
  const std::int64_t cut_after = from_client ? shape_.cut_after_client_bytes : shape_.cut_after_server_bytes;
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
    int wave;  // from the client: its wave; from the server: the wave it may answer
  };
  std::deque<Chunk> queue;
  Clock::time_point line_free = Clock::now();  // when the last chunk has left the line
  std::int64_t forwarded = 0;
  bool open = true;
  while ((open || !queue.empty()) && !link->cut && !stopping_) {
    int timeout = open ? 50 : 0;
    if (!queue.empty()) {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(queue.front().due - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(wait, 0, open ? 50 : wait));
    }
    pollfd p{from, POLLIN, 0};
    if (open && ::poll(&p, 1, timeout) > 0) {
      char buf[kChunk];
      const ssize_t n = ::read(from, buf, sizeof buf);
      const int round_trip_ms = round_trip_ms_.load();
      const double bytes_per_second = bytes_per_second_.load();
      const auto one_way = std::chrono::microseconds(round_trip_ms * 500);
      if (from_client) count_wave(*link, round_trip_ms);
      const int wave = from_client ? link->waves : link->wave_at_server.load();
      if (n <= 0) {
        open = false;
      } else {
        const Clock::time_point now = Clock::now();
        Clock::time_point sent = now;
        if (bytes_per_second > 0) {
          const auto on_line = std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(static_cast<double>(n) / bytes_per_second));
          sent = std::max(now, line_free) + on_line;
          line_free = sent;
        }
        queue.push_back({sent + one_way, std::string(buf, static_cast<std::size_t>(n)), wave});
      }
    } else if (!open && !queue.empty()) {
      std::this_thread::sleep_until(queue.front().due);
    }
    while (!queue.empty() && queue.front().due <= Clock::now() && !link->cut) {
      const std::string& b = queue.front().bytes;
      std::size_t done = 0;
      while (done < b.size()) {
        std::size_t take = b.size() - done;
        if (cut_after >= 0) take = static_cast<std::size_t>(std::min<std::int64_t>(
                                static_cast<std::int64_t>(take), std::max<std::int64_t>(0, cut_after - forwarded)));
        if (take == 0) break;
        const ssize_t w = ::send(to, b.data() + done, take, MSG_NOSIGNAL);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
        forwarded += w;
      }
      if (cut_after >= 0 && forwarded >= cut_after) {
        link->cut = true;
        reset(link->client);
        reset(link->server);
        break;
      }
      if (done == b.size()) {
        std::atomic<int>& reached = from_client ? link->wave_at_server : link->answered_wave;
        if (queue.front().wave > reached.load()) reached = queue.front().wave;
      }
      queue.pop_front();
    }
  }
  if (!link->cut) ::shutdown(to, SHUT_WR);
  if (--link->open_pumps == 0) {
    last_round_trips_ = link->waves;
    ::close(link->client);
    ::close(link->server);
  }
}

}  // namespace zq::test
