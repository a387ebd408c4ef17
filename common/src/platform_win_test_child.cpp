// Started by platform_win_test through start_detached: writes what it finds
// about its own start to the file named by ZQ_TEST_CHILD_OUT (through a
// temporary name, so the file appears whole), one fact a line:
//   console none|own          whether it has a console
//   stdout none|<type>        its standard output handle
// then waits for the file ZQ_TEST_CHILD_OUT + ".go" (at most 20 s) and
// writes ZQ_TEST_CHILD_OUT + ".end": it can outlive its starter.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool write_whole(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  std::fputs(text.c_str(), f);
  std::fclose(f);
  return ::MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

int main() {
  const char* out = std::getenv("ZQ_TEST_CHILD_OUT");
  if (!out) return 1;
  std::string text = std::string("console ") + (::GetConsoleWindow() ? "own" : "none") + "\n";
  const HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
  text += "stdout ";
  if (h == nullptr || h == INVALID_HANDLE_VALUE)
    text += "none\n";
  else
    text += std::to_string(::GetFileType(h)) + "\n";
  if (!write_whole(out, text)) return 1;
  const std::string go = std::string(out) + ".go";
  for (int i = 0; i < 2000 && ::GetFileAttributesA(go.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
    ::Sleep(10);
  return write_whole(std::string(out) + ".end", "end\n") ? 0 : 1;
}
