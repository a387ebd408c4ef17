// The one place where libssh and SFTP errors become log text.
#pragma once

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <string>

namespace zq::client {

// The last error of `session` (and of `sftp`, when given): what the SFTP
// status code means, followed by libssh's text, which carries the server's
// own message ("SFTP server: ..."). `timed_out`: the watchdog had closed the
// connection, which is then the cause worth telling.
std::string describe_error(ssh_session session, sftp_session sftp, bool timed_out,
                           int timeout_seconds);

}  // namespace zq::client
