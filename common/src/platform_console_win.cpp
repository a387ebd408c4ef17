// The text UI's console on Windows. The console driver of ncurses draws in
// a screen buffer of its own, so what the program writes to standard
// output meanwhile lands in the console's first buffer and shows once the
// UI is gone: nothing needs holding. An interrupt, a fatal signal or the
// closing of the console window still gives the console back first.
#include <windows.h>
#include <io.h>

#include <array>
#include <clocale>
#include <csignal>
#include <cstdio>

#include "zq/platform.h"

namespace zq::platform {
namespace {

void (*g_give_back)() = nullptr;
volatile LONG g_given = 0;
constexpr std::array kSignals = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGTERM, SIGINT};
std::array<void (*)(int), kSignals.size()> g_previous{};

void give_back_once() {
  if (::InterlockedExchange(&g_given, 1) == 0 && g_give_back) g_give_back();
}

void on_fatal_signal(int sig) {
  give_back_once();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: give_back_once(); break;
    default: break;
  }
  return FALSE;  // the default handling (the end) follows
}

bool is_console(DWORD which) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

}  // namespace

bool take_utf8_locale() {
  // The C runtime's UTF-8 locale (Windows 10's universal runtime), and the
  // console's code page to match.
  if (!std::setlocale(LC_CTYPE, ".UTF-8")) return false;
  ::SetConsoleOutputCP(CP_UTF8);
  ::SetConsoleCP(CP_UTF8);
  return true;
}

bool open_console(std::FILE** in, std::FILE** out) {
  if (!is_console(STD_INPUT_HANDLE) || !is_console(STD_OUTPUT_HANDLE)) return false;
  *in = stdin;
  *out = stdout;
  return true;
}

void hold_console_output() {}
void release_console_output() {}

void save_fatal_ends() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    g_previous[i] = std::signal(kSignals[i], SIG_DFL);
    std::signal(kSignals[i], g_previous[i]);
  }
}

void watch_fatal_ends(void (*give_back)()) {
  g_give_back = give_back;
  g_given = 0;
  for (int sig : kSignals) std::signal(sig, on_fatal_signal);
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void unwatch_fatal_ends() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  for (std::size_t i = 0; i < kSignals.size(); ++i)
    if (g_previous[i] != SIG_ERR) std::signal(kSignals[i], g_previous[i]);
  g_give_back = nullptr;
}

}  // namespace zq::platform
