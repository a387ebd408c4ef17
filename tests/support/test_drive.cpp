/*
 * Prepares a drive folder for a test and runs host programs against it, collecting their output
 * and exit status. TestDrive maps system paths into its root, writes the settings there and starts
 * the terminal through run_program with a script file and a transcript file. The settings must be
 * written before run_terminal, and the transcript is read back from the drive afterwards.
 * ZQ_DRIVE_C ties the parts together: it is set in this process and passed to the program as well.
 */
#include "test_drive.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "zq/platform.h"

namespace fs = std::filesystem;

namespace zq::test {

std::string stage_dir() { return ZQ_STAGE_DIR; }

std::string today() { return platform::local_date(); }

std::string pad(const std::string& text, std::size_t width) {
  // Width counts bytes, so text outside ASCII must already be in a one-byte code page for columns
  // to line up. With width 4, "ABCDEF" becomes "ABCD" and "AB" gains two spaces.
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

namespace {
// Does a single read and leaves the text unchanged at the end of the pipe; run_program takes an
// unchanged size as the sign that the stream is closed.
void drain(int fd, std::string& into) {
  char buf[65536];
  ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) into.append(buf, static_cast<size_t>(n));
}
}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, const std::string& input,
                      int timeout_s) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) || ::pipe(out_pipe) || ::pipe(err_pipe)) throw std::runtime_error("pipe");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // The original ends must go once they are copied: a write end left open in the child would
    // keep its own standard input from ever reaching the end.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      ::close(fd);
    // These values are added to the inherited environment and replace entries of the same name.
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (!input.empty()) {
    ssize_t ignored = ::write(in_pipe[1], input.data(), input.size());
    (void)ignored;
  }
  ::close(in_pipe[1]);
  RunResult r;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  bool out_open = true, err_open = true;
  // The loop ends when both streams are closed, not when the program exits, so a descendant that
  // still holds one of them keeps it waiting until the deadline.
  while (out_open || err_open) {
    // Both streams are watched together, so a program that fills one pipe is not held up while the
    // other is being read.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    ::poll(fds, 2, left);
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN; it has to be read all the same, for the
      // empty read is what marks the stream closed.
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        std::string& into = i == 0 ? r.out : r.err;
        size_t before = into.size();
        drain(fds[i].fd, into);
        if (into.size() == before) (i == 0 ? out_open : err_open) = false;
      }
    }
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A run killed at the deadline gives 128 + 9 = 137, unless the program had already exited. An
  // exit code of 127 can mean that execv failed.
  r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

TestDrive::TestDrive(int pause_ms, bool with_install_folder) {
  root_ = fresh_folder();
  ::setenv("ZQ_DRIVE_C", root_.c_str(), 1);
  if (with_install_folder) {
    fs::create_directories(fs::path(root_) / "ZQ" / "PRG");
    write_set("ZQAUT", pause_ms);
    write_set("ZQXFR", pause_ms);
  }
}

std::string TestDrive::host(const std::string& system_path) const {
  std::string p = system_path;
  // The drive letter is dropped whatever it is: "C:\ZQ\TX\0012.REQ" becomes root_ +
  // "/ZQ/TX/0012.REQ". The rest must begin with a backslash, since no separator is added.
  if (p.size() >= 2 && p[1] == ':') p = p.substr(2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return root_ + p;
}

void TestDrive::write_set(const std::string& name, int pause_ms, const std::string& extra) {
  // The extra text follows pause_ms, so its lines belong to [set] unless they open a section of
  // their own.
  write_file(host("C:\\ZQ\\PRG\\" + name + ".SET"),
             "[set]\npause_ms = " + std::to_string(pause_ms) + "\n" + extra);
}

void TestDrive::write_ini(
    const std::map<std::string, std::map<std::string, std::string>>& sections) {
  std::string text;
  for (const auto& [section, values] : sections) {
    text += "[" + section + "]\n";
    for (const auto& [k, v] : values) text += k + " = " + v + "\n";
  }
  write_file(host("C:\\ZQ\\PRG\\ZQ.INI"), text, 0600);
}

std::string TestDrive::transcript_path() const { return root_ + "/transcript.jsonl"; }

RunResult TestDrive::run_terminal(const std::string& script,
                                  const std::map<std::string, std::string>& env, int timeout_s) {
  const std::string script_path = root_ + "/screen-script.txt";
  write_file(script_path, script);
  std::map<std::string, std::string> all = {{"ZQ_DRIVE_C", root_},
                                            {"ZQ_SCREEN", "script:" + script_path},
                                            {"ZQ_SCREEN_LOG", transcript_path()}};
  // The caller's values come last and can therefore replace the three defaults.
  for (const auto& [k, v] : env) all[k] = v;
  return run_program(stage_dir() + "/ZQAUT", {}, all, "", timeout_s);
}

std::vector<std::string> TestDrive::transcript() const {
  std::vector<std::string> lines;
  std::istringstream in(read_file(transcript_path()));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace zq::test
