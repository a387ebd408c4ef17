// The session URL of the open command: sftp://[user[:password]@]host[:port][/]
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zq::client {

struct SftpUrl {
  std::string host;  // an IPv6 address without its brackets
  int port = 22;
  std::string user;
  std::optional<std::string> password;
};

// Parses the URL. User and password are percent-decoded ("%XX"), and '+'
// stands for a space in them. The scheme must be sftp (any case); the path
// may only be empty or "/". Returns nothing, with the reason in `error`,
// for anything else.
std::optional<SftpUrl> parse_sftp_url(std::string_view text, std::string* error);

// "sftp://host:port/" for the log: never the password.
std::string url_for_log(const SftpUrl& url);

}  // namespace zq::client
