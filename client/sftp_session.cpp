// The session's connection steps: connect, host-key check, login, SFTP
// start, close; and the remote remove. Transfers are in sftp_transfer.cpp.
#include "sftp_session.h"

#include <algorithm>
#include <chrono>

#include "fingerprint.h"
#include "host_key.h"
#include "ssh_error.h"
#include "zq/platform.h"

namespace zq::client {

// Both references must outlive the session, because the destructor runs close(), which still calls
// the watchdog.
SftpSession::SftpSession(const ClientLog& log, Watchdog& watchdog)
    : log_(log), watchdog_(watchdog) {}

SftpSession::~SftpSession() { close(); }

// There is no default case, so a compiler can warn about a state without a name; "?" is returned
// only for a value outside the enum.
const char* SftpSession::state_name(State state) {
  switch (state) {
    case State::closed: return "closed";
    case State::connected: return "connected";
    case State::verified: return "host key verified";
    case State::authenticated: return "logged in";
    case State::ready: return "ready";
    case State::broken: return "broken";
  }
  return "?";
}

// Needs ssh_ as the failed step left it, so it has to run before close() frees the session. A step
// that fails on a live connection, with no timeout, leaves the state as it was.
Outcome SftpSession::failed(const std::string& what) {
  bool timed_out = watchdog_.fired();
  std::string why = describe_error(ssh_, timed_out, timeout_seconds_);
  if (timed_out || !ssh_ || !ssh_is_connected(ssh_)) state_ = State::broken;
  return {false, what + ": " + why};
}

Outcome SftpSession::broken(const std::string& what) {
  state_ = State::broken;
  // A timeout is reported ahead of the channel's own error: once the watchdog has shut the socket
  // down, the channel would see no more than a lost connection.
  if (watchdog_.fired()) return {false, what + ": " + describe_error(ssh_, true, timeout_seconds_)};
  return {false, what + ": " + sftp_.error()};
}

Outcome SftpSession::refused(const std::string& what, const SftpReply& reply) {
  return {false, what + ": " + describe_status(reply.status, reply.message)};
}

bool SftpSession::next_reply(SftpReply* reply) {
  for (;;) {
    if (!sftp_.next_reply(reply)) return false;
    watchdog_.progress();
    auto it = std::find(unawaited_.begin(), unawaited_.end(), reply->id);
    if (it == unawaited_.end()) return true;
    // An id is answered once, so it leaves the list here and the loop goes on to the next reply.
    unawaited_.erase(it);
    if (reply->type != sftp_reply::kStatus || reply->status != sftp_status::kOk)
      log_.write("a request answered late failed: " +
                 describe_status(reply->status, reply->message));
  }
}

// Replies to other requests are dropped on the way. A caller with more in flight must either need
// none of those answers or have put their ids in unawaited_, as put does after a failed write, so
// that failures are at least logged.
bool SftpSession::reply_to(std::uint32_t id, SftpReply* reply) {
  for (;;) {
    if (!next_reply(reply)) return false;
    if (reply->id == id) return true;
  }
}

Outcome SftpSession::need_ready(const char* verb) const {
  if (state_ == State::ready) return {true, ""};
  return {false, std::string(verb) + ": no open session (" + state_name(state_) + ")"};
}

// Runs only from closed; a broken session has to be closed first. Each step relies on the one
// before it, and the first failure skips the rest. close() comes after the failing step has built
// its text, so the reason survives, and the state ends as closed even where failed() had set
// broken.
Outcome SftpSession::open(const OpenCommand& command) {
  if (state_ != State::closed)
    return {false, std::string("open: a session is already ") + state_name(state_)};
  timeout_seconds_ = command.timeout_seconds;
  watchdog_.arm(std::chrono::seconds(timeout_seconds_));
  Outcome step = connect(command);
  if (step.ok) step = verify_host_key(command);
  if (step.ok) step = authenticate(command);
  if (step.ok) step = start_sftp();
  if (!step.ok) close();
  return step;
}

Outcome SftpSession::connect(const OpenCommand& command) {
  std::string error;
  const auto fd = platform::connect_tcp(command.url.host, command.url.port, timeout_seconds_ * 1000, &error);
  if (fd < 0) return {false, error};
  // libssh works on this socket but leaves closing it to us (close()), so
  // the watchdog can shut it down until then.
  socket_fd_ = static_cast<int>(fd);
  watchdog_.set_socket(socket_fd_);
  watchdog_.progress();

  ssh_ = ssh_new();
  if (!ssh_) return {false, "cannot create an SSH session"};
  // What the script says is all there is: no ssh configuration files, no
  // known-hosts files (the fingerprint of the script is the check).
  int off = 0, on = 1;
  // libssh reads this option through a pointer to long, so the int member cannot be passed
  // directly.
  long timeout = timeout_seconds_;
  std::string algorithms = host_key_algorithms(command.host_keys);
  socket_t sock = static_cast<socket_t>(fd);
  // The chain stops at the first option that is refused, so the error failed() picks up belongs to
  // that option.
  bool set = ssh_options_set(ssh_, SSH_OPTIONS_PROCESS_CONFIG, &off) == SSH_OK &&
             ssh_options_set(ssh_, SSH_OPTIONS_HOST, command.url.host.c_str()) == SSH_OK &&
             ssh_options_set(ssh_, SSH_OPTIONS_PORT, &command.url.port) == SSH_OK &&
             ssh_options_set(ssh_, SSH_OPTIONS_USER, command.url.user.c_str()) == SSH_OK &&
             ssh_options_set(ssh_, SSH_OPTIONS_KNOWNHOSTS, "/dev/null") == SSH_OK &&
             ssh_options_set(ssh_, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") == SSH_OK &&
             ssh_options_set(ssh_, SSH_OPTIONS_TIMEOUT, &timeout) == SSH_OK &&
             ssh_options_set(ssh_, SSH_OPTIONS_NODELAY, &on) == SSH_OK &&
             ssh_options_set(ssh_, SSH_OPTIONS_HOSTKEYS, algorithms.c_str()) == SSH_OK &&
             ssh_options_set(ssh_, SSH_OPTIONS_FD, &sock) == SSH_OK;
  if (!set) {
    Outcome o = failed("cannot set the session's options");
    return o;
  }
  if (ssh_connect(ssh_) != SSH_OK) return failed("connection to " + url_for_log(command.url));
  watchdog_.progress();
  state_ = State::connected;
  return {true, ""};
}

Outcome SftpSession::verify_host_key(const OpenCommand& command) {
  HostKeyFacts key;
  ssh_key server_key = nullptr;
  bool read = ssh_get_server_publickey(ssh_, &server_key) == SSH_OK && server_key &&
              read_host_key(server_key, &key);
  // Freed before the result is looked at, so both outcomes release it; from here on the facts in
  // `key` must not depend on server_key.
  if (server_key) ssh_key_free(server_key);
  if (!read) return failed("cannot read the server's host key");
  std::string seen = "host key " + describe(key);
  if (!matches_any(command.host_keys, key)) {
    // Nothing but the key exchange has been sent: no login is tried.
    log_.write(seen + " does not match -hostkey=\"" + command.host_key_text +
               "\": not logging in");
    return {false, "the server's host key does not match (" + seen + ")"};
  }
  log_.write(seen + " matches");
  state_ = State::verified;
  return {true, ""};
}

Outcome SftpSession::authenticate(const OpenCommand& command) {
  // The null user name makes libssh use the one set by SSH_OPTIONS_USER in connect(). The URL's
  // password is dereferenced, so it must hold a value by now.
  int rc = ssh_userauth_password(ssh_, nullptr, command.url.password->c_str());
  watchdog_.progress();
  if (rc == SSH_AUTH_SUCCESS) {
    state_ = State::authenticated;
    return {true, ""};
  }
  // A partial success means the server wants a further method after the password. None is tried
  // here, so it counts as a refusal.
  if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL)
    return {false, "login refused for user " + command.url.user + " (password)"};
  return failed("login as " + command.url.user);
}

Outcome SftpSession::start_sftp() {
  // The subsystem's and the version's answers are read with the first
  // transfer's reply.
  std::string error;
  if (!sftp_.start(ssh_, &error)) return {false, error};
  watchdog_.progress();
  state_ = State::ready;
  return {true, "connected"};
}

Outcome SftpSession::remove(const std::string& remote) {
  Outcome ready = need_ready("rm");
  if (!ready.ok) return ready;
  watchdog_.progress();
  SftpReply reply;
  // The remove is only queued until reply_to() waits, so it leaves together with a handle close
  // queued earlier. If that close is answered first, next_reply() passes over it.
  if (!reply_to(sftp_.remove(remote), &reply)) return broken("rm " + remote);
  if (reply.type != sftp_reply::kStatus || reply.status != sftp_status::kOk)
    return refused("rm " + remote, reply);
  return {true, "removed"};
}

void SftpSession::close() {
  // Still watched: a peer that stops answering cannot hold the goodbye up.
  watchdog_.progress();
  // The channel belongs to the libssh session, so it is dropped while ssh_ still exists. The steps
  // also cope with a session that was only partly opened, as when open() fails early.
  sftp_.drop();
  unawaited_.clear();
  if (ssh_) {
    ssh_disconnect(ssh_);
    ssh_free(ssh_);
    ssh_ = nullptr;
  }
  // The watchdog lets go of the socket before it is closed: the system may give the same
  // descriptor number to another file or connection, which a late shutdown would then hit.
  watchdog_.disarm();
  watchdog_.set_socket(-1);
  platform::close_socket(socket_fd_);
  socket_fd_ = -1;
  state_ = State::closed;
}

}  // namespace zq::client
