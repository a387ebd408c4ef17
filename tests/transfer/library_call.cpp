#include "library_call.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace zq::test {

std::string staged_library() { return stage_dir() + "/ZQXFR.DLL"; }
std::string staged_client() { return stage_dir() + "/ZQXCL.EXE"; }

LibraryCall call_library(const TestDrive& drive, char code, const std::string& name,
                         const std::string& entry, const std::map<std::string, std::string>& env) {
  const std::string script = drive.root() + "/screen-script.txt";
  if (!exists(script)) write_file(script, "");
  std::map<std::string, std::string> all = {{"ZQ_DRIVE_C", drive.root()},
                                            {"ZQ_SCREEN", "script:" + script},
                                            {"ZQ_SCREEN_LOG", drive.transcript_path()}};
  for (const auto& [k, v] : env) all[k] = v;
  LibraryCall call;
  call.run = run_program(ZQXFR_CALL, {staged_library(), entry, std::string(1, code), name}, all);
  const std::string& out = call.run.out;
  const auto at = out.rfind("result=");
  if (at == std::string::npos) return call;
  call.console = out.substr(0, at);
  int mapped = 1;
  char result = '?';
  if (std::sscanf(out.c_str() + at, "result=%c status=%d mapped=%d", &result, &call.status,
                  &mapped) == 3) {
    call.result = result;
    call.mapped = mapped != 0;
  }
  return call;
}

void write_installation(TestDrive& drive, const std::map<std::string, std::string>& server,
                        const std::map<std::string, std::string>& paths) {
  std::map<std::string, std::string> p = {{"client_program", staged_client()}};
  for (const auto& [k, v] : paths) p[k] = v;
  drive.write_ini({{"server", server}, {"paths", p}});
}

std::vector<std::string> library_procedures(const TestDrive& drive) {
  std::vector<std::string> out;
  for (const std::string& line : drive.transcript()) {
    const auto entry = nlohmann::json::parse(line, nullptr, false);
    if (entry.is_object() && entry.value("set", "") == "ZQXFR")
      out.push_back(entry.value("procedure", ""));
  }
  return out;
}

}  // namespace zq::test

namespace zq::test {

std::string write_probe_client(const TestDrive& drive) {
  const std::string path = drive.root() + "/probe-client.sh";
  write_file(path, "#!/bin/sh\necho started >> '" + drive.root() + "/client-starts'\n", 0755);
  return path;
}

int client_starts(const TestDrive& drive, int expected, int wait_ms) {
  const std::string marker = drive.root() + "/client-starts";
  const auto count = [&] {
    const std::string text = read_file(marker);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };
  wait_for([&] { return count() >= expected; }, wait_ms);
  return count();
}

std::string drive_log(const TestDrive& drive) { return read_file(drive.host("C:\\ZQ\\PRG\\ZQ.LOG")); }

bool wait_for(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace zq::test
