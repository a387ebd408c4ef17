#include "client_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zq::test {

namespace fs = std::filesystem;

std::string client_program() { return stage_dir() + "/ZQXCL.EXE"; }

std::string script_quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void write_client_script(const TestDrive& drive, const std::vector<std::string>& lines) {
  std::string text = "option batch on\r\noption confirm off\r\n";
  for (const auto& l : lines) text += l + "\r\n";
  write_file(drive.host("C:\\ZQ\\PRG\\SFTP.TXT"), text, 0600);
}

std::string client_log(const TestDrive& drive) {
  return read_file(drive.host("C:\\ZQ\\PRG\\ZQXCL.LOG"));
}

std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

size_t count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

std::string pattern_bytes(size_t size) {
  std::string out(size, '\0');
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < size; i += 4) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    for (size_t k = 0; k < 4 && i + k < size; ++k) out[i + k] = static_cast<char>(x >> (8 * k));
  }
  return out;
}

void make_sparse(const std::string& path, uintmax_t size) {
  write_file(path, "");
  fs::resize_file(path, size);
}

std::string changed_at(std::string text, size_t at) {
  bool hex = text.find(':') != std::string::npos;
  char& c = text.at(at);
  if (hex)
    c = c == '0' ? '1' : '0';
  else
    c = c == 'A' ? 'B' : 'A';
  return text;
}

std::string keygen_fingerprint(const std::string& key_file, const std::string& hash) {
  RunResult r = run_program("/usr/bin/ssh-keygen", {"-l", "-E", hash, "-f", key_file});
  std::istringstream in(r.out);
  std::string bits, fp;
  in >> bits >> fp;
  size_t colon = fp.find(':');
  return colon == std::string::npos ? fp : fp.substr(colon + 1);
}

int silent_listener(int* port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 4) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return s;
}

pid_t spawn(const std::string& program) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

int wait_exit(pid_t pid, int timeout_s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (true) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool wait_for(const std::function<bool()>& ready, int timeout_s,
              std::chrono::milliseconds interval) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace zq::test
