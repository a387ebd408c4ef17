// One SFTP session, as an explicit state machine:
//
//   closed --connect--> connected --host key matches--> verified
//     --password accepted--> authenticated --SFTP started--> ready
//
// Any failure on the way, or a transfer that breaks the connection, leads
// to broken; close() leads back to closed from anywhere. The host key is
// checked in connected, before any authentication request is sent: on a
// mismatch the connection is closed with nothing sent but the key exchange.
//
// Transfers (put, get, remove) need ready. A failed transfer whose session
// is still sound leaves it in ready (the caller stops the script anyway).
#pragma once

#include <libssh/libssh.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client_log.h"
#include "sftp_channel.h"
#include "script.h"
#include "watchdog.h"
#include "zq/platform.h"

namespace zq::client {

struct Outcome {
  bool ok = false;
  std::string text;  // what happened, for the log
};

class SftpSession {
 public:
  enum class State { closed, connected, verified, authenticated, ready, broken };

  SftpSession(const ClientLog& log, Watchdog& watchdog);
  ~SftpSession();
  SftpSession(const SftpSession&) = delete;
  SftpSession& operator=(const SftpSession&) = delete;

  State state() const { return state_; }
  static const char* state_name(State state);

  Outcome open(const OpenCommand& command);
  // put LOCAL REMOTE: LOCAL is a system path (drive mapping applied).
  Outcome put(const std::string& local, const std::string& remote);
  // get REMOTE LOCAL: the local file appears under its name only complete.
  Outcome get(const std::string& remote, const std::string& local);
  Outcome remove(const std::string& remote);
  void close();

 private:
  Outcome connect(const OpenCommand& command);
  Outcome verify_host_key(const OpenCommand& command);
  Outcome authenticate(const OpenCommand& command);
  Outcome start_sftp();
  // The failure of the step just tried: the error text, and broken when
  // the connection is gone.
  Outcome failed(const std::string& what);
  // The SFTP channel broke (or the server spoke no SFTP): kBroken.
  Outcome broken(const std::string& what);
  // The server answered `what` with a failure status; the session stays.
  static Outcome refused(const std::string& what, const SftpReply& reply);
  Outcome need_ready(const char* verb) const;
  // The next reply of the channel, passing over (and logging when failed)
  // those of requests whose answer nobody waits for.
  bool next_reply(SftpReply* reply);
  // Waits for the reply to request `id`; false when the channel broke.
  bool reply_to(std::uint32_t id, SftpReply* reply);
  // The pipelined download into an open local file; returns bytes or -1,
  // with the reason in `error` (and kBroken set when the channel broke).
  long long download(const std::string& remote, const std::string& handle, platform::File& local,
                     std::string* error);

  const ClientLog& log_;
  Watchdog& watchdog_;
  State state_ = State::closed;
  ssh_session ssh_ = nullptr;
  SftpChannel sftp_;
  // Requests whose replies are only logged, when they fail (the close of a
  // finished download's handle).
  std::vector<std::uint32_t> unawaited_;
  int timeout_seconds_ = kDefaultTimeoutSeconds;
  int socket_fd_ = -1;  // ours to close, after libssh is done with it
};

}  // namespace zq::client
