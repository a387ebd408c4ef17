// The client's deadline. libssh 0.10 honours its own timeout only while
// connecting and logging in; its SFTP calls wait for ever on a silent peer.
// The watchdog is a thread that watches for progress: when none is reported
// for the limit, it shuts the session's socket down, so that the blocked
// call returns with an error. Should the main thread still not come back
// after a grace period (for example, stuck in a name lookup), the watchdog
// removes the partial download it was told of, logs, and ends the process
// with exit status 1.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "client_log.h"

namespace zq::client {

class Watchdog {
 public:
  explicit Watchdog(const ClientLog& log,
                    std::chrono::milliseconds grace = std::chrono::seconds(5));
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Starts watching with `limit` between two signs of progress.
  void arm(std::chrono::milliseconds limit);
  // Stops watching (the fired flag stays until the next arm).
  void disarm();
  // The socket to shut down when the limit passes (-1: none yet). The
  // owner sets -1 before it closes the socket.
  void set_socket(int fd);
  // A partial download to remove if the process must be ended ("" none).
  void set_partial_file(const std::string& host_path);
  void progress();
  // Whether the limit passed since the last arm().
  bool fired() const { return fired_.load(); }

 private:
  void run();

  const ClientLog& log_;
  std::chrono::milliseconds grace_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool armed_ = false;
  std::chrono::milliseconds limit_{0};
  int fd_ = -1;
  std::string partial_;
  std::atomic<std::chrono::steady_clock::rep> last_progress_{0};
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace zq::client
