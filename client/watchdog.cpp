/*
 * Runs a thread that sleeps until a deadline computed from the last progress mark, and acts in two
 * stages when it passes: first it shuts the socket down, then, after the grace period, it ends the
 * process. The setters and the thread share their state under mutex_; only the progress mark is
 * updated without it.
 */
#include "watchdog.h"

#include "zq/platform.h"

namespace zq::client {

namespace {
std::chrono::steady_clock::rep now_ticks() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}
}  // namespace

// thread_ is declared last in the class, so run() starts with every other member already
// initialised.
Watchdog::Watchdog(const ClientLog& log, std::chrono::milliseconds grace)
    : log_(log), grace_(grace), thread_([this] { run(); }) {}

Watchdog::~Watchdog() {
  {
    // Setting the flag under the lock keeps run() from missing the wake-up between its test and
    // its wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Watchdog::arm(std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(mutex_);
    armed_ = true;
    limit_ = limit;
    fired_ = false;
    last_progress_ = now_ticks();
  }
  wake_.notify_all();
}

void Watchdog::disarm() {
  std::lock_guard lock(mutex_);
  armed_ = false;
}

void Watchdog::set_socket(int fd) {
  // Taking the lock makes a caller that sets -1 wait until a shutdown in progress is over.
  std::lock_guard lock(mutex_);
  fd_ = fd;
}

void Watchdog::set_partial_file(const std::string& host_path) {
  std::lock_guard lock(mutex_);
  partial_ = host_path;
}

// Nothing is notified: the thread wakes at the old deadline, finds a later one and sleeps again.
void Watchdog::progress() { last_progress_ = now_ticks(); }

void Watchdog::run() {
  using clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!armed_) {
      wake_.wait(lock);
      continue;
    }
    auto last = clock::time_point(clock::duration(last_progress_.load()));
    // With a limit of 30 s and a grace of 5 s, firing at 100 sets the mark back to 70, so the next
    // deadline is 70 + 30 + 5 = 105.
    auto deadline = last + limit_ + (fired_ ? grace_ : std::chrono::milliseconds(0));
    if (clock::now() < deadline) {
      wake_.wait_until(lock, deadline);
      continue;
    }
    if (!fired_) {
      fired_ = true;
      log_.write("no progress for " + std::to_string(limit_.count() / 1000) +
                 " s: closing the connection");
      if (fd_ >= 0) platform::shutdown_socket(fd_);
      // The grace period counts from now.
      last_progress_ = now_ticks() - std::chrono::duration_cast<clock::duration>(limit_).count();
      continue;
    }
    if (!partial_.empty()) (void)platform::delete_file(partial_);
    log_.write("still no progress after closing the connection: ending with exit status 1");
    platform::exit_now(1);
  }
}

}  // namespace zq::client
