/*
 * Turns the text of a session URL into user, password, host and port, and such a URL back into a
 * form for the log that leaves user and password out. Parsing cuts from the outside in: scheme,
 * path, login part, address, port. The first fault ends it with a reason in `error` and no result.
 * Escapes are decoded only after the cuts, and only in the user and password, so an escaped
 * delimiter cannot move a boundary.
 */
#include "sftp_url.h"

namespace zq::client {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "p%40ss+1" becomes "p@ss 1"; a literal plus must be written %2B. An escape cut short, such as
// "%4" at the end, fails, and `out` is then left untouched.
bool decode_userinfo(std::string_view in, std::string* out) {
  std::string s;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%') {
      if (i + 2 >= in.size()) return false;
      int hi = hex_digit(in[i + 1]), lo = hex_digit(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      s.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (in[i] == '+') {
      s.push_back(' ');
    } else {
      s.push_back(in[i]);
    }
  }
  *out = s;
  return true;
}

bool fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

}  // namespace

std::optional<SftpUrl> parse_sftp_url(std::string_view text, std::string* error) {
  constexpr std::string_view kScheme = "sftp://";
  std::string scheme(text.substr(0, kScheme.size()));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (scheme != kScheme) {
    fail(error, "the session URL must start with sftp://");
    return std::nullopt;
  }
  std::string_view rest = text.substr(kScheme.size());
  // The first slash ends the authority, so one inside a password has to be written %2F.
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
  if (!path.empty() && path != "/") {
    fail(error, "the session URL may not name a folder (\"" + std::string(path) + "\")");
    return std::nullopt;
  }
  SftpUrl url;
  // The last '@' separates the login, so "u:p@ss@host" gives the password "p@ss". The first colon
  // then splits it: a password may hold raw colons, a user name may not.
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    size_t colon = userinfo.find(':');
    std::string password;
    if (!decode_userinfo(userinfo.substr(0, colon), &url.user) ||
        (colon != std::string_view::npos &&
         !decode_userinfo(userinfo.substr(colon + 1), &password))) {
      fail(error, "the session URL has a bad %-escape in its user or password");
      return std::nullopt;
    }
    // "user:@host" sets an empty password, while "user@host" leaves it unset.
    if (colon != std::string_view::npos) url.password = password;
  }
  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      fail(error, "the session URL has an unclosed '[' in its address");
      return std::nullopt;
    }
    // For "[::1]:22" the bracket closes at 4, so three characters from 1 give "::1".
    url.host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        fail(error, "the session URL has text after its address");
        return std::nullopt;
      }
      port_text = after.substr(1);
      // A colon with nothing after it must not pass for a missing port; "x" makes the digit check
      // below refuse it.
      if (port_text.empty()) port_text = "x";
    }
  } else {
    size_t colon = authority.find(':');
    url.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) port_text = "x";
    }
  }
  if (url.host.empty()) {
    fail(error, "the session URL names no server");
    return std::nullopt;
  }
  for (char c : url.host) {
    // The cast keeps bytes above 127 from comparing as negative, and so as control characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == '@' || c == '[' || c == ']') {
      fail(error, "the session URL has a bad server address \"" + url.host + "\"");
      return std::nullopt;
    }
  }
  if (!port_text.empty()) {
    int port = 0;
    for (char c : port_text) {
      // Testing the range before each new digit keeps the number at 655359 or less, so long input
      // cannot overflow. A value such as 99999 is complete before this test sees it and is caught
      // after the loop.
      if (c < '0' || c > '9' || port > 65535) {
        port = -1;
        break;
      }
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) {
      fail(error, "the session URL has a bad port \"" + std::string(port_text) + "\"");
      return std::nullopt;
    }
    url.port = port;
  }
  return url;
}

std::string url_for_log(const SftpUrl& url) {
  // A host with a colon came from the bracketed form, so the brackets are put back to keep the
  // port distinct.
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  return "sftp://" + host + ":" + std::to_string(url.port) + "/";
}

}  // namespace zq::client
