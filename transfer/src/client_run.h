// Starting the external client, and the one path from a script's lines to
// a started client that every operation takes.
#pragma once

#include <string_view>

#include "script.h"
#include "zq/settings.h"

namespace zq::transfer {

// Starts client_program as an independent process with no arguments. Sets
// the first character of `operation_code` to "0" when it was started (and
// then reaps children that have already ended, without waiting), "9" when
// it could not be started.
void run_client(const PathSettings& paths, char* operation_code);

// Logs why a transfer is refused and sets "9": no client is started.
void refuse(std::string_view why, char* operation_code);

// write_script with `lines`, then run_client. Refused lines, or a script
// that could not be written, give "9" without a client start.
void write_and_run(const PathSettings& paths, const ServerValues& server,
                   const CommandLines& lines, char* operation_code);

}  // namespace zq::transfer
