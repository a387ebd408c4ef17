// The three file transfers, codes "1" (send), "2" (receive) and "3"
// (receive_and_remove): one script and one client start each.
#pragma once

#include <string>
#include <string_view>

#include "client_run.h"
#include "zq/script_path.h"
#include "zq/settings.h"

namespace zq::transfer {

enum class Transfer { send, receive, receive_and_remove };

inline constexpr std::size_t kFileNameWidth = kTransferNameWidth;

// The name that `file_name` (12 characters) holds: up to its first space;
// or, when the name is blank or could leave its folder or break a line (a
// "/", "\", ":", "..", or a control character), no name and why.
struct UsableName {
  std::string name;     // empty when refused
  std::string refusal;  // why, for the log
};
UsableName usable_file_name(std::string_view file_name);

// Carries out one transfer. A name that usable_file_name refuses: nothing
// is transferred, kUnchanged (logged). Refused settings: kNotStarted
// without a client start. A send waits for its client and answers
// kStarted only when the client put the file. A fetch is not awaited: it
// answers kNotStarted when its client could not be started, and also when
// the previous client run of the same fetch could not reach the server (its
// outcome file, zq/client_outcome.h); otherwise kStarted.
Reply transfer_file(const Settings& settings, Transfer kind, std::string_view file_name);

}  // namespace zq::transfer
