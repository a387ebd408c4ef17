// The client holds the password (from its script) for its whole run: a
// crash must not leave it in a core file. The client is made to crash, with
// core dumps allowed, while it connects; a shell holding the same password
// crashed the same way shows that this machine does write core files and
// that the search would find the password in one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "client_run.h"

namespace zq::test {
namespace {

const std::string kPassword = "Segredo-do-nucleo-4711";

// Starts `argv` in `folder` with core dumps allowed up to the hard limit.
pid_t start_dumpable(const std::vector<std::string>& argv, const std::string& folder) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    ::setrlimit(RLIMIT_CORE, &core);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// Kills with SIGSEGV; true when the system says it wrote a core dump.
bool crash(pid_t pid) {
  ::kill(pid, SIGSEGV);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WCOREDUMP(status);
}

// Whether any file in `folder` holds `needle`.
bool any_file_holds(const std::string& folder, const std::string& needle) {
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (read_file(e.path()).find(needle) != std::string::npos) return true;
  return false;
}

TEST(ClientCoreDump, ACrashedClientLeavesNoCoreWithThePassword) {
  TestDrive drive;
  struct rlimit core{};
  ::getrlimit(RLIMIT_CORE, &core);
  if (core.rlim_max == 0) GTEST_SKIP() << "core dumps are forbidden here (hard limit 0)";

  // The control: an ordinary process with the password in its memory.
  const std::string control = fresh_folder("-control");
  const pid_t shell = start_dumpable({"/bin/sh", "-c", "p='" + kPassword + "'; sleep 30"}, control);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (!crash(shell) || !any_file_holds(control, kPassword))
    GTEST_SKIP() << "this machine writes no core file into the crashed program's folder "
                    "(see /proc/sys/kernel/core_pattern)";

  // A server that accepts and never speaks: the client waits in its
  // connect, past reading the script, with the password in hand.
  int port = 0;
  const int listener = silent_listener(&port);
  write_client_script(drive, {"open sftp://127.0.0.1:" + std::to_string(port) +
                                  "/ -hostkey=\"ssh-ed25519 255 " + std::string(43, 'A') +
                                  "\" -username=u -password=" +
                                  script_quoted(kPassword) + " -timeout=30",
                              "get /TX/0012.REQ C:\\ZQ\\RX\\", "exit"});
  const std::string folder = fresh_folder("-client");
  const pid_t client = start_dumpable({client_program()}, folder);
  pollfd ready{listener, POLLIN, 0};
  const bool connected = ::poll(&ready, 1, 20000) == 1;
  const int connection = connected ? ::accept(listener, nullptr, nullptr) : -1;
  const bool dumped = crash(client);
  if (connection >= 0) ::close(connection);
  ::close(listener);
  ASSERT_TRUE(connected) << "the client never connected: " << client_log(drive);
  EXPECT_FALSE(dumped);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_FALSE(any_file_holds(folder, kPassword));
}

}  // namespace
}  // namespace zq::test
