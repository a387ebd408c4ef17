/*
 * Builds one-line error texts from two sources: the libssh session's last error, and the status
 * number an SFTP server answered with.
 */
#include "ssh_error.h"

#include <cstring>

namespace zq::client {

namespace {

// Codes above 8 share the default text; describe_status prints the number beside it, so they can
// still be told apart.
const char* sftp_status_text(std::uint32_t code) {
  switch (code) {
    case 0: return "ok";
    case 1: return "end of file";
    case 2: return "no such file";
    case 3: return "permission denied";
    case 4: return "failure";
    case 5: return "bad message";
    case 6: return "no connection";
    case 7: return "connection lost";
    case 8: return "operation not supported";
    default: return "SFTP error";
  }
}

}  // namespace

// The timeout is tested first and returns alone, so the session's own error text is left out in
// that case.
std::string describe_error(ssh_session session, bool timed_out, int timeout_seconds) {
  if (timed_out)
    return "no progress within " + std::to_string(timeout_seconds) + " s (-timeout): connection closed";
  std::string text;
  // A null session skips the libssh call and ends as "unknown error".
  const char* detail = session ? ssh_get_error(session) : nullptr;
  if (detail && *detail) {
    if (!text.empty()) text += ": ";
    text += detail;
  }
  if (text.empty()) text = "unknown error";
  return text;
}

// Code 3 with message "x" gives "permission denied (SFTP status 3): SFTP server: x".
std::string describe_status(std::uint32_t code, const std::string& message) {
  std::string text = std::string(sftp_status_text(code)) + " (SFTP status " + std::to_string(code) + ")";
  if (!message.empty()) text += ": SFTP server: " + message;
  return text;
}

}  // namespace zq::client
