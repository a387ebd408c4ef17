// An 80x24 tmux pane for driving a program through its text UI as a person
// does: keys typed with send-keys, the screen read with capture-pane. Each
// pane has its own tmux server (socket in the case's folder).
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_drive.h"

namespace zq::test {

inline constexpr const char* kTmux = "/usr/bin/tmux";

class Pane {
 public:
  // The server's socket lies in /tmp under a name drawn from `folder`: a
  // Unix socket's path holds at most 107 bytes, which a test folder under a
  // deep build tree with a long test name exceeds (tmux then fails to start).
  explicit Pane(const std::string& folder)
      : socket_(socket_for(folder)), config_(folder + "/tmux.conf") {
    // No status line: the whole 80x24 is the program's. The pane stays
    // after the program ends, so its exit status and last screen can be read.
    write_file(config_, "set -g status off\nset -g remain-on-exit on\n");
  }
  ~Pane() {
    tmux({"kill-server"});
    std::error_code ignored;
    std::filesystem::remove(socket_, ignored);
  }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  RunResult tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-S", socket_, "-f", config_});
    return run_program(kTmux, args, {}, "", 20);
  }
  // Runs the shell command line `command` in the pane, with drive C: at
  // `drive`, the text UI and the locale `locale` (UTF-8 unless said).
  bool start(const std::string& command, const std::string& drive,
             const std::string& locale = "C.UTF-8") const {
    const auto r = tmux({"new-session", "-d", "-x", "80", "-y", "24", "-e", "ZQ_DRIVE_C=" + drive,
                         "-e", "ZQ_SCREEN=tui", "-e", "LANG=" + locale, "-e", "LC_ALL=" + locale,
                         "/bin/sh", "-c", command});
    return r.exit_status == 0;
  }
  // The screen as text (UTF-8, trailing spaces of each row dropped);
  // with `colours` also the escape sequences of its attributes.
  std::string screen(bool colours = false) const {
    return colours ? tmux({"capture-pane", "-p", "-e"}).out : tmux({"capture-pane", "-p"}).out;
  }
  // The screen with the rows that went up into the pane's history (tmux
  // moves the last screen there when the program in the pane ends).
  std::string history() const { return tmux({"capture-pane", "-p", "-S", "-"}).out; }
  std::string query(const std::string& format) const {
    return tmux({"display-message", "-p", format}).out;
  }
  // Named keys ("Enter", "F5", "Down") or text typed as it stands.
  void keys(std::vector<std::string> keys) const {
    keys.insert(keys.begin(), "send-keys");
    tmux(keys);
  }
  void type(const std::string& text) const { tmux({"send-keys", "-l", text}); }
  bool dead() const { return query("#{pane_dead}") == "1\n"; }

  // Waits until `until` holds; false after 15 s.
  template <typename Test>
  bool wait(Test until) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      if (until()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool wait_for(const std::string& text) const {
    return wait([&] { return screen().find(text) != std::string::npos; });
  }
  bool wait_gone(const std::string& text) const {
    return wait([&] { return screen().find(text) == std::string::npos; });
  }

 private:
  static std::string socket_for(const std::string& folder) {
    char name[32];
    std::snprintf(name, sizeof name, "/tmp/zq-tmux-%016zx", std::hash<std::string>{}(folder));
    return name;
  }

  std::string socket_;
  std::string config_;
};

}  // namespace zq::test
