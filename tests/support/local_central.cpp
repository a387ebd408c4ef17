/*
 * Runs the Python SFTP server as a child process and turns its READY line into the port and host
 * key that tests connect with. The constructor launches with port 0, start() launches again with
 * the port kept from before, and both wait in launch() until the server answers or fails. A pid_
 * above 0 means there is a child that stop() must end and reap. Rules and published files reach
 * the server through folders under root_, written aside first and then renamed.
 */
#include "local_central.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "test_drive.h"

extern char** environ;

namespace fs = std::filesystem;

namespace zq::test {

namespace {

constexpr const char* kPython = "/usr/bin/python3";

std::string script_path() { return std::string(ZQ_SOURCE_DIR) + "/central/zqcentral.py"; }

// The value of "key=" in the READY line ("" when absent).
std::string field(const std::string& line, const std::string& key) {
  // The leading space keeps a key from matching the tail of a longer one. In "READY port=2222
  // fingerprint=x" the match is at 5, the value starts at 5 + 4 + 2 = 11 and the next space at 15
  // ends it. For the last key there is no next space, and substr cuts the huge count to the end of
  // the line.
  auto at = line.find(" " + key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 2;
  return line.substr(at, line.find(' ', at) - at);
}

}  // namespace

LocalCentral::LocalCentral(CentralOptions options) : options_(std::move(options)) {
  root_ = fresh_folder("-central");
  launch(0);
}

LocalCentral::~LocalCentral() { stop(); }

void LocalCentral::start() {
  if (pid_ <= 0) launch(port_);
}

void LocalCentral::stop() {
  if (pid_ <= 0) return;
  pid_t pid = static_cast<pid_t>(pid_);
  // Cleared before the wait, so that a second stop(), such as the destructor's, cannot signal a
  // process id that has been reaped and perhaps reused.
  pid_ = 0;
  ::kill(pid, SIGTERM);
  // 100 looks 20 ms apart give the server about 2 s to end by itself; waitpid also reaps it, so no
  // zombie stays.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

void LocalCentral::launch(int port) {
  int out[2];
  // The close-on-exec flag drops both pipe ends in the server; only the copy on descriptor 1
  // survives, so read() reports the end once the server's output is closed.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("LocalCentral: pipe");
  std::string err_path = root_ + "/central.err";
  std::vector<std::string> args = {kPython,
                                   script_path(),
                                   "--root",
                                   root_,
                                   "--port",
                                   std::to_string(port),
                                   "--user",
                                   options_.user,
                                   "--respond-interval-ms",
                                   std::to_string(options_.respond_interval_ms)};
  if (!options_.quirks.empty()) {
    args.emplace_back("--quirks");
    args.push_back(options_.quirks);
  }
  // The password goes through the environment, never the command line.
  std::vector<std::string> env_strings;
  // An inherited password entry is left out, so the server finds just the one added below.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("ZQCENTRAL_PASSWORD=", 0) != 0) env_strings.emplace_back(*e);
  env_strings.push_back("ZQCENTRAL_PASSWORD=" + options_.password);
  // envp and argv point into env_strings and args, which must not change from here until execve.
  // Building them before the fork leaves the child little more than system calls to make.
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("LocalCentral: fork");
  if (pid == 0) {
    // The server must not outlive a test process that dies.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come; a changed parent id
    // reveals that case.
    if (::getppid() != parent) ::_exit(1);
    ::dup2(out[1], 1);
    // Appending keeps the error output of earlier launches in the same root.
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (err >= 0) ::dup2(err, 2);
    int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    ::execve(kPython, argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  pid_ = pid;

  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the time left is worked out anew
    // against the same deadline.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[512];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  std::string line = got.substr(0, got.find('\n'));
  if (line.rfind("READY ", 0) != 0) {
    // The child is ended here because a constructor that throws gets no destructor call.
    stop();
    throw std::runtime_error("local central did not start: '" + line + "' " +
                             read_file(err_path));
  }
  port_ = std::atoi(field(line, "port").c_str());
  hash_ = field(line, "fingerprint");
  fingerprint_ = "ssh-ed25519 255 " + hash_;
}

std::string LocalCentral::home() const { return root_ + "/home/" + options_.user + "/"; }

std::string LocalCentral::remote_home() const { return "/home/" + options_.user + "/"; }

void LocalCentral::write_rules(const std::string& json) {
  // The spool folder lies under the same root, so the rename swaps the rules in one step and the
  // responder cannot read half a file.
  std::string tmp = root_ + "/spool/.rules.new";
  write_file(tmp, json);
  fs::rename(tmp, root_ + "/rules.json");
}

void LocalCentral::publish(const std::string& name, const std::string& bytes) {
  std::string tmp = root_ + "/spool/.publish-" + name;
  write_file(tmp, bytes);
  fs::rename(tmp, home() + "AT/" + name);
}

std::map<std::string, std::string> LocalCentral::server_settings() const {
  return {{"sftp_server_address", "127.0.0.1:" + std::to_string(port_)},
          {"sftp_user_name", options_.user},
          {"sftp_password", options_.password},
          {"sftp_host_key", fingerprint_},
          {"remote_home_folder", remote_home()}};
}

std::string LocalCentral::log() const { return read_file(root_ + "/central.log"); }

}  // namespace zq::test
