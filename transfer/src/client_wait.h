// The update's wait for a client that it started: after the described
// pauses, the update goes on waiting while that client still runs, one
// "CONTA-TEMPO" at a time, and the library's screen shows what is still
// arriving (the file, its bytes so far, the seconds since the client
// started). There is no total limit: a download that makes progress is
// waited for however long the line needs. The client ends a transfer that
// makes no progress itself (client/watchdog.h); should a client still run
// with no byte arriving for kStalledMs, the update stops waiting for it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "library_screen.h"

namespace zq::transfer {

inline constexpr int kStalledMs = 120000;

struct WaitedClient {
  long run_id = 0;
  std::chrono::steady_clock::time_point started;
  // The local paths that its get lines download, in script order.
  std::vector<std::string> downloads;
};

// True when the client has ended; false when it still runs after a stall
// (logged), in which case none of its downloads may be used.
bool wait_while_running(LibraryScreen& screen, const WaitedClient& client);

}  // namespace zq::transfer
