// Starting the external client, and the one path from a script's lines to
// a started client that every operation takes.
#pragma once

#include <string_view>

#include "script.h"
#include "zq/settings.h"

namespace zq::transfer {

// What an operation answers; dispatch.cpp alone turns it into the first
// character of the caller's operation_code.
enum class Reply {
  started,     // "0": the client was started (and, for a send, put the file)
  not_started,  // "9": no client, or (a send) the file did not arrive
  unchanged,   // the operation code comes back as it was passed
};

// Starts client_program as an independent process with no arguments:
// started when it was started (children that have already ended are then
// reaped, without waiting), not_started when it could not be.
Reply run_client(const PathSettings& paths);

// A client that the call waits for (the send, the update): its start and
// its process id.
struct AwaitedClient {
  Reply reply = Reply::not_started;
  long run_id = 0;  // when started
};
// Starts client_program as run_client does, without reaping anything (the
// call reaps this client itself when it waits for it).
AwaitedClient start_awaited_client(const PathSettings& paths);

// One client at a time per exchange file: the process id of a client of
// the outcome file `outcome_path` (zq/client_outcome.h) that still runs,
// or 0. Ended children are reaped first, so that a client that has ended
// (killed, say, before it could clear its mark) is not taken for one that
// runs; and a process whose start mark is not the one recorded is not the
// client named (its id was given again after that client ended).
long running_client(std::string_view outcome_path);
// Marks the client `run_id`, just started, as the running client of the
// outcome file, so that the next call sees it even before the client has
// written the mark itself.
void mark_running(std::string_view outcome_path, long run_id);

// Logs why a transfer is refused: no client is started (not_started).
Reply refuse(std::string_view why);

// write_script with `lines`, then run_client. Refused lines, or a script
// that could not be written, give not_started without a client start.
Reply write_and_run(const PathSettings& paths, const ServerValues& server, const CommandLines& lines);
// The same, with a client that the call waits for.
AwaitedClient write_and_start_awaited(const PathSettings& paths, const ServerValues& server,
                                      const CommandLines& lines);

}  // namespace zq::transfer
