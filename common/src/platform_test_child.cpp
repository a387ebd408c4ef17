// Started by platform_test through start_detached: writes what it finds
// about its own start to the file named by ZQ_TEST_CHILD_OUT (through a
// temporary name, so the file appears whole), one fact a line:
//   sid <session id == own pid ? "own" : "inherited">
//   fd <n> <target>      for every open descriptor
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  const char* out = std::getenv("ZQ_TEST_CHILD_OUT");
  if (!out) return 1;
  std::string text = std::string("sid ") + (::getsid(0) == ::getpid() ? "own" : "inherited") + "\n";
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return 1;
  const int own = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
    char target[512] = {};
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    text += std::string("fd ") + e->d_name + " " + (n > 0 ? target : "?") + "\n";
  }
  ::closedir(d);
  const std::string tmp = std::string(out) + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return 1;
  std::fputs(text.c_str(), f);
  std::fclose(f);
  return std::rename(tmp.c_str(), out) == 0 ? 0 : 1;
}
