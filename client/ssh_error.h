// The one place where libssh and SFTP errors become log text.
#pragma once

#include <libssh/libssh.h>

#include <cstdint>
#include <string>

namespace zq::client {

// The last error of `session`: libssh's text. `timed_out`: the watchdog
// had closed the connection, which is then the cause worth telling.
std::string describe_error(ssh_session session, bool timed_out, int timeout_seconds);
// An SFTP status the server answered with: what the code means, the code,
// and the server's own message when it gave one.
std::string describe_status(std::uint32_t code, const std::string& message);

}  // namespace zq::client
