// Helper programs run and waited for (platform.h), POSIX.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "zq/drive_path.h"
#include "zq/platform.h"

namespace zq::platform {

// Finds helper programs on PATH, runs them with a time limit, and offers the scratch-folder and
// path services used beside them. run_and_wait takes a host path such as find_program returns, and
// puts each program in a process group of its own so that it can be stopped with its helpers.
std::string find_program(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return "";
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/bin:/bin";
  while (true) {
    const auto colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    // An empty part of PATH, as in "/bin::/usr/bin", stands for the current folder.
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + std::string(name);
    struct stat st{};
    // The file type is checked as well, since a folder can pass the X_OK test.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return "";
}

// -1 covers a failed start, a signal and a timeout. Exit code 127 marks a failed exec in the
// child, so a program that itself ends with 127 also gives -1.
int run_and_wait(std::string_view host_program, const std::vector<std::string>& args,
                 std::string_view output_file, int timeout_s) {
  // Everything the child needs is made before fork.
  const std::string program(host_program);
  const std::string output = output_file.empty() ? "/dev/null" : std::string(output_file);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::setpgid(0, 0);
    const int in = ::open("/dev/null", O_RDONLY);
    // O_APPEND lets several runs share one log and keeps output and errors from overwriting each
    // other.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also here, so that the kill below reaches the group at once
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      // The killed child still has to be collected, or it would stay a zombie.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Helpers the program left behind in its group go with it.
  ::kill(-pid, SIGKILL);
  if (!WIFEXITED(status)) return -1;
  const int code = WEXITSTATUS(status);
  return code == 127 ? -1 : code;
}

bool is_administrator() { return ::geteuid() == 0; }

std::string temp_folder() {
  std::error_code ec;
  const auto p = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : p.string();
}

// The path need not exist; on failure the host path comes back unchanged.
std::string absolute_path(std::string_view path) {
  const std::string host = host_path(path);
  std::error_code ec;
  const auto p = std::filesystem::absolute(host, ec);
  return ec ? host : p.string();
}

Errno remove_tree(std::string_view path) {
  std::error_code ec;
  // A path that does not exist is no error here, so a second removal also gives 0.
  std::filesystem::remove_all(host_path(path), ec);
  return ec ? ec.value() : 0;
}

}  // namespace zq::platform
