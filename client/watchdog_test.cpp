#include "watchdog.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace zq::client {
namespace {

using namespace std::chrono_literals;

// A connected pair of sockets: the watchdog shuts down one end.
struct SocketPair {
  int fd[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
  ~SocketPair() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
  // Whether fd[0] was shut down (a read then returns 0 at once).
  bool shut() const {
    char c;
    return ::recv(fd[0], &c, 1, MSG_DONTWAIT) == 0;
  }
};

TEST(Watchdog, ShutsTheSocketDownWhenNoProgressComes) {
  ClientLog log("");
  Watchdog dog(log, 10s);
  SocketPair pair;
  dog.set_socket(pair.fd[0]);
  dog.arm(100ms);
  auto start = std::chrono::steady_clock::now();
  while (!dog.fired() && std::chrono::steady_clock::now() - start < 5s)
    std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(dog.fired());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_TRUE(pair.shut());
  dog.disarm();
}

TEST(Watchdog, ProgressKeepsItQuietAndDisarmStopsIt) {
  ClientLog log("");
  Watchdog dog(log, 10s);
  SocketPair pair;
  dog.set_socket(pair.fd[0]);
  dog.arm(150ms);
  for (int i = 0; i < 20; ++i) {  // 400 ms in all, never 150 ms without progress
    std::this_thread::sleep_for(20ms);
    dog.progress();
  }
  EXPECT_FALSE(dog.fired());
  dog.disarm();
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(dog.fired());
  EXPECT_FALSE(pair.shut());
}

}  // namespace
}  // namespace zq::client
