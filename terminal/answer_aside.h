// Answers that the terminal does not take in are never deleted unread:
// they go into the administrator's folder, the inbox folder's "OLD"
// ("C:\ZQ\RX\OLD\"), named with the answer's name and the date and time of
// the move ("0012.REQ.20261221-101500"; "-2", "-3" ... when that name is
// taken), with a log line saying why. Should the folder be unusable, the
// answer is renamed so inside the inbox itself, where the next exchange
// does not take it either.
#pragma once

#include <string>
#include <string_view>

#include "zq/settings.h"

namespace zq::terminal {

// The administrator's folder for answers set aside.
std::string set_aside_folder(const PathSettings& paths);

// Moves the answer at `path` aside; `why` goes to the log line. Returns
// the new path, or "" when it could not be moved (logged; the file stays).
std::string set_aside(const PathSettings& paths, const std::string& path, std::string_view why);

}  // namespace zq::terminal
