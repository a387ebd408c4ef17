// The three file transfers, codes "1" (send), "2" (receive) and "3"
// (receive_and_remove): one script and one client start each.
#pragma once

#include <string>
#include <string_view>

#include "zq/settings.h"

namespace zq::transfer {

enum class Transfer { send, receive, receive_and_remove };

inline constexpr std::size_t kFileNameWidth = 12;

// The name that `file_name` (12 characters) holds: up to its first space.
// Empty, with the reason in `why`, when the name is blank or could leave
// its folder or break a line: a "/", "\", ":", "..", or a control
// character.
std::string usable_file_name(std::string_view file_name, std::string* why);

// Carries out one transfer. A name that usable_file_name refuses: nothing
// is transferred and `operation_code` stays as it came (logged). Refused
// settings: "9" without a client start. Otherwise run_client's "0" or "9".
void transfer_file(const Settings& settings, Transfer kind, std::string_view file_name,
                   char* operation_code);

}  // namespace zq::transfer
