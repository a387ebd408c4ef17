// The Windows side of the platform layer's processes and desktop
// services: detached starts, children waited for, helper programs run
// with a time limit, random bytes, private files for another program.
#include <windows.h>
#include <bcrypt.h>
#include <objbase.h>
#include <shellapi.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host_text.h"
#include "owner_acl.h"
#include "platform_win_errors.h"
#include "zq/drive_path.h"
#include "zq/platform.h"

namespace zq::platform {
namespace {

// One argument as the C runtime's parser reads it back: quoted when it has
// spaces or quotes, backslashes doubled before a quote.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t slashes = 0;
    while (i < arg.size() && arg[i] == '\\') {
      ++slashes;
      ++i;
    }
    if (i == arg.size()) {
      out.append(slashes * 2, '\\');
      break;
    }
    if (arg[i] == '"')
      out.append(slashes * 2 + 1, '\\');
    else
      out.append(slashes, '\\');
    out += arg[i];
  }
  return out + "\"";
}

std::string command_line(const std::string& program, const std::vector<std::string>& args) {
  std::string line = quoted(program);
  for (const auto& a : args) line += " " + quoted(a);
  return line;
}

// No console, a process group of its own, no inherited handles: the
// program goes on after the caller has returned or ended. Its standard
// handles are none, as /dev/null is on POSIX; the environment is
// inherited. `application` null: the program is looked for on PATH.
Errno create_detached(const char* application, std::string line, PROCESS_INFORMATION* pi) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  if (!::CreateProcessA(application, line.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &si, pi))
    return last_win_error();
  ::CloseHandle(pi->hThread);
  return 0;
}

// The children started to be waited for, by process id.
std::mutex g_children_mutex;
std::map<long, HANDLE>& children() {
  static std::map<long, HANDLE> map;
  return map;
}

}  // namespace

Errno start_detached(std::string_view program_path) {
  const std::string program = host_path(program_path);
  PROCESS_INFORMATION pi{};
  if (Errno err = create_detached(program.c_str(), quoted(program), &pi)) return err;
  ::CloseHandle(pi.hProcess);
  return 0;
}

Errno start_command(const std::string& program, const std::vector<std::string>& arguments) {
  PROCESS_INFORMATION pi{};
  const bool has_folder = program.find_first_of("\\/:") != std::string::npos;
  const std::string host = has_folder ? host_path(program) : program;
  if (Errno err = create_detached(has_folder ? host.c_str() : nullptr,
                                  command_line(host, arguments), &pi))
    return err;
  ::CloseHandle(pi.hProcess);
  return 0;
}

long start_awaitable(std::string_view program_path) {
  const std::string program = host_path(program_path);
  PROCESS_INFORMATION pi{};
  if (create_detached(program.c_str(), quoted(program), &pi) != 0) return 0;
  std::lock_guard<std::mutex> lock(g_children_mutex);
  children()[static_cast<long>(pi.dwProcessId)] = pi.hProcess;
  return static_cast<long>(pi.dwProcessId);
}

RunEnd wait_for_run(long run_id, int wait_ms) {
  HANDLE h = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_children_mutex);
    auto it = children().find(run_id);
    if (it == children().end()) return {true, -1};  // not (or no longer) a child of ours
    h = it->second;
  }
  if (::WaitForSingleObject(h, static_cast<DWORD>(wait_ms < 0 ? 0 : wait_ms)) == WAIT_TIMEOUT)
    return {false, -1};
  DWORD code = 0;
  const bool got = ::GetExitCodeProcess(h, &code) != 0;
  {
    std::lock_guard<std::mutex> lock(g_children_mutex);
    children().erase(run_id);
  }
  ::CloseHandle(h);
  return {true, got ? static_cast<int>(code) : -1};
}

// The handles of children still running are given up; Windows keeps no
// ended child to reap.
void reap_ended_children() {
  std::lock_guard<std::mutex> lock(g_children_mutex);
  for (auto it = children().begin(); it != children().end();) {
    if (::WaitForSingleObject(it->second, 0) == WAIT_OBJECT_0) {
      ::CloseHandle(it->second);
      it = children().erase(it);
    } else {
      ++it;
    }
  }
}

bool process_running(long pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                           static_cast<DWORD>(pid));
  if (!h) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // no such process: ended
  const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  ::CloseHandle(h);
  return running;
}

std::uint64_t process_start_mark(long pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                           static_cast<DWORD>(pid));
  if (!h) return 0;
  FILETIME created{}, ended{}, kernel{}, user{};
  const bool got = ::GetProcessTimes(h, &created, &ended, &kernel, &user) != 0;
  const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  ::CloseHandle(h);
  if (!got || !running) return 0;
  return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

Errno forbid_core_dumps() {
  // Windows writes a crash dump only where an administrator has set one up
  // (Windows Error Reporting's local dumps); no crash dialog is shown
  // either.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  return 0;
}

std::string find_program(std::string_view name) {
  if (name.empty() || name.find_first_of("\\/:") != std::string_view::npos) return "";
  std::string file(name);
  char found[MAX_PATH];
  for (const char* extension : {".exe", static_cast<const char*>(nullptr)}) {
    const DWORD n = ::SearchPathA(nullptr, file.c_str(), extension, MAX_PATH, found, nullptr);
    if (n > 0 && n < MAX_PATH) return found;
  }
  return "";
}

int run_and_wait(std::string_view host_program, const std::vector<std::string>& args,
                 std::string_view output_file, int timeout_s) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::string output = output_file.empty() ? "NUL" : std::string(output_file);
  HANDLE out = ::CreateFileA(output.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE in = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) {
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
    return -1;
  }
  // A job holds the helper and whatever it starts, so that all of it goes
  // at the time limit.
  HANDLE job = ::CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job) ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  const std::string program(host_program);
  std::string line = command_line(program, args);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  const BOOL started = ::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr,
                                        &si, &pi);
  ::CloseHandle(out);
  ::CloseHandle(in);
  if (!started) {
    if (job) ::CloseHandle(job);
    return -1;
  }
  if (job) ::AssignProcessToJobObject(job, pi.hProcess);
  ::ResumeThread(pi.hThread);
  ::CloseHandle(pi.hThread);
  int result = -1;
  if (::WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeout_s) * 1000u) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (::GetExitCodeProcess(pi.hProcess, &code)) result = static_cast<int>(code);
  } else {
    ::TerminateProcess(pi.hProcess, 1);
  }
  ::CloseHandle(pi.hProcess);
  if (job) ::CloseHandle(job);  // helpers left behind in the job go with it
  return result;
}

bool is_administrator() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                  0, 0, 0, 0, 0, &admins))
    return false;
  BOOL member = FALSE;
  if (!::CheckTokenMembership(nullptr, admins, &member)) member = FALSE;
  ::FreeSid(admins);
  return member != FALSE;
}

std::string temp_folder() {
  char buf[MAX_PATH + 1];
  const DWORD n = ::GetTempPathA(sizeof buf, buf);
  if (n == 0 || n > MAX_PATH) return "C:\\Windows\\Temp";
  std::string out(buf, n);
  while (out.size() > 3 && out.back() == '\\') out.pop_back();
  return out;
}

std::string absolute_path(std::string_view path) {
  const std::string host = host_path(path);
  char buf[MAX_PATH];
  const DWORD n = ::GetFullPathNameA(host.c_str(), sizeof buf, buf, nullptr);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : host;
}

Errno remove_tree(std::string_view path) {
  std::error_code ec;
  std::filesystem::remove_all(host_path(path), ec);
  return ec ? EIO : 0;
}

bool random_bytes(unsigned char* out, std::size_t size) {
  while (size > 0) {
    const ULONG n = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 20));
    if (::BCryptGenRandom(nullptr, out, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    out += n;
    size -= n;
  }
  return true;
}

std::string write_private_file(std::string_view name, std::string_view bytes) {
  unsigned char tag[8];
  if (!random_bytes(tag, sizeof tag)) return "";
  std::string folder = temp_folder() + "\\zq-";
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char b : tag) {
    folder += kHex[b >> 4];
    folder += kHex[b & 15];
  }
  OwnerOnlySecurity folder_security(true);
  if (!folder_security.attributes() || !::CreateDirectoryA(folder.c_str(), folder_security.attributes()))
    return "";
  const std::string path = folder + "\\" + std::string(name);
  File file;
  if (file.open(path, Access::create_new, kOwnerOnly) != 0 || file.write_all(bytes) != 0 ||
      file.close() != 0) {
    remove_private_file(path);
    return "";
  }
  return path;
}

void remove_private_file(const std::string& host_path) {
  if (host_path.empty()) return;
  ::DeleteFileA(host_path.c_str());
  const auto slash = host_path.find_last_of('\\');
  if (slash != std::string::npos && slash > 0)
    ::RemoveDirectoryA(host_path.substr(0, slash).c_str());
}

Errno open_with_desktop(const std::string& host_path) {
  // The shell may hand the file to an extension of its own, which wants
  // COM on the calling thread; once is enough for the process.
  static const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  (void)com;
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = "open";
  info.lpFile = host_path.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExA(&info)) return 0;
  const Errno err = last_win_error();
  return err != 0 ? err : ENOENT;
}

// Paths are in the ANSI code page, as every path of the system is.
std::string host_path_utf8(std::string_view host_path) {
  const int length = static_cast<int>(host_path.size());
  const int wide_size = ::MultiByteToWideChar(CP_ACP, 0, host_path.data(), length, nullptr, 0);
  if (wide_size <= 0) return std::string(host_path);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, host_path.data(), length, wide.data(), wide_size);
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string(host_path);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace zq::platform
