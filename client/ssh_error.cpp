#include "ssh_error.h"

#include <cstring>

namespace zq::client {

namespace {

const char* sftp_status_text(int code) {
  switch (code) {
    case SSH_FX_OK: return nullptr;
    case SSH_FX_EOF: return "end of file";
    case SSH_FX_NO_SUCH_FILE: return "no such file";
    case SSH_FX_PERMISSION_DENIED: return "permission denied";
    case SSH_FX_FAILURE: return "failure";
    case SSH_FX_BAD_MESSAGE: return "bad message";
    case SSH_FX_NO_CONNECTION: return "no connection";
    case SSH_FX_CONNECTION_LOST: return "connection lost";
    case SSH_FX_OP_UNSUPPORTED: return "operation not supported";
    case SSH_FX_INVALID_HANDLE: return "invalid handle";
    case SSH_FX_NO_SUCH_PATH: return "no such path";
    case SSH_FX_FILE_ALREADY_EXISTS: return "file already exists";
    case SSH_FX_WRITE_PROTECT: return "write protected";
    case SSH_FX_NO_MEDIA: return "no media";
    default: return "SFTP error";
  }
}

}  // namespace

std::string describe_error(ssh_session session, sftp_session sftp, bool timed_out,
                           int timeout_seconds) {
  if (timed_out)
    return "no progress within " + std::to_string(timeout_seconds) + " s (-timeout): connection closed";
  std::string text;
  if (sftp) {
    int code = sftp_get_error(sftp);
    if (const char* meaning = sftp_status_text(code))
      text = std::string(meaning) + " (SFTP status " + std::to_string(code) + ")";
  }
  const char* detail = session ? ssh_get_error(session) : nullptr;
  if (detail && *detail) {
    if (!text.empty()) text += ": ";
    text += detail;
  }
  if (text.empty()) text = "unknown error";
  return text;
}

}  // namespace zq::client
