#include "client_wait.h"

#include "script.h"
#include "zq/client_outcome.h"
#include "zq/error_report.h"
#include "zq/platform.h"

namespace zq::transfer {
namespace {

using Clock = std::chrono::steady_clock;

long long seconds_since(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t).count();
}

std::string name_of_path(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

struct Arriving {
  std::string name;  // "" none yet (connecting, or between two files)
  long long bytes = 0;
};

// The download under way: the first of the client's files with a partial
// download; its bytes so far.
Arriving arriving(const WaitedClient& client) {
  for (const std::string& path : client.downloads) {
    platform::FileInfo info;
    if (platform::file_info(part_file_path(path, client.run_id), &info) == 0)
      return {name_of_path(path), static_cast<long long>(info.size)};
  }
  return {};
}

std::string progress_line(const Arriving& now, long long seconds) {
  if (now.name.empty()) return "Aguardando a central: " + std::to_string(seconds) + " s";
  return "Recebendo " + now.name + ": " + std::to_string(now.bytes) + " bytes em " +
         std::to_string(seconds) + " s";
}

}  // namespace

bool wait_while_running(LibraryScreen& screen, const WaitedClient& client) {
  Arriving last;
  Clock::time_point last_change = Clock::now();
  for (;;) {
    // A short wait of our own first: a client that has just ended costs no
    // further pause, and a set whose pause is 0 does not spin.
    if (platform::wait_for_run(client.run_id, 100).ended) break;
    const Arriving now = arriving(client);
    if (now.name != last.name || now.bytes != last.bytes) last_change = Clock::now();
    last = now;
    if (Clock::now() - last_change > std::chrono::milliseconds(kStalledMs)) {
      log_line(kLogSource, "the client " + std::to_string(client.run_id) +
                               " still runs with nothing arriving for " +
                               std::to_string(kStalledMs / 1000) + " s; its downloads are not used");
      screen.set_progress("");
      return false;
    }
    screen.set_progress(progress_line(now, seconds_since(client.started)));
    screen.run("CONTA-TEMPO");
  }
  screen.set_progress("");
  return true;
}

}  // namespace zq::transfer
