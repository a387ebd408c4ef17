// One SFTP session, as an explicit state machine:
//
//   kClosed --connect--> kConnected --host key matches--> kVerified
//     --password accepted--> kAuthenticated --SFTP started--> kReady
//
// Any failure on the way, or a transfer that breaks the connection, leads
// to kBroken; close() leads back to kClosed from anywhere. The host key is
// checked in kConnected, before any authentication request is sent: on a
// mismatch the connection is closed with nothing sent but the key exchange.
//
// Transfers (put, get, remove) need kReady. A failed transfer whose session
// is still sound leaves it in kReady (the caller stops the script anyway).
#pragma once

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <string>

#include "client_log.h"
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
  enum class State { kClosed, kConnected, kVerified, kAuthenticated, kReady, kBroken };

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
  // The failure of the step just tried: the error text, and kBroken when
  // the connection is gone.
  Outcome failed(const std::string& what);
  Outcome need_ready(const char* verb) const;
  // The pipelined download into an open local file; returns bytes or -1.
  long long download(sftp_file file, platform::File& local, unsigned long long size, bool size_known,
                     std::string* error);

  const ClientLog& log_;
  Watchdog& watchdog_;
  State state_ = State::kClosed;
  ssh_session ssh_ = nullptr;
  sftp_session sftp_ = nullptr;
  int timeout_seconds_ = kDefaultTimeoutSeconds;
  int socket_fd_ = -1;  // ours to close, after libssh is done with it
};

}  // namespace zq::client
