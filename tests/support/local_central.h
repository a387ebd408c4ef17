// The local central for end-to-end tests: a real SFTP server
// (central/zqcentral.py, run by /usr/bin/python3 on 127.0.0.1) with one
// password account whose home holds RX/, TX/ and AT/, and the responder
// that answers each request and confirmation sent into RX/ (docs/central.md).
//
// Each LocalCentral owns a fresh server root named after the running test.
// The server keeps its host key in that root, so stop() followed by start()
// brings back the same port, the same fingerprint and the same files.
#pragma once

#include <map>
#include <string>

namespace zq::test {

struct CentralOptions {
  std::string user = "clinica01";
  std::string password = "s3nha\"teste";
  int respond_interval_ms = 20;  // how often the responder looks into RX/
  // The SFTP server's test quirks ("short-reads", "reorder", comma-separated).
  std::string quirks;
};

class LocalCentral {
 public:
  // Starts the server on 127.0.0.1 on a free port with a fresh root
  // (fresh_folder("-central")); waits for its READY line (at most 20 s).
  // Throws std::runtime_error (which fails the running test) when the
  // server does not come up.
  explicit LocalCentral(CentralOptions options = {});
  ~LocalCentral();  // stops the server
  LocalCentral(const LocalCentral&) = delete;
  LocalCentral& operator=(const LocalCentral&) = delete;

  // Stops the server (SIGTERM, then SIGKILL after a short wait); a no-op
  // when it is not running.
  void stop();
  // Starts it again with the same root, port and host key.
  void start();
  bool running() const { return pid_ > 0; }
  // The server's process id (0 when stopped), for tests that pause it.
  long pid() const { return pid_; }

  int port() const { return port_; }
  // "ssh-ed25519 255 <base64 SHA-256, unpadded>", as sftp_host_key holds it.
  const std::string& fingerprint() const { return fingerprint_; }
  // The bare unpadded base64 SHA-256 of the host key.
  const std::string& fingerprint_hash() const { return hash_; }
  const std::string& user() const { return options_.user; }
  const std::string& password() const { return options_.password; }

  // Host folder of the server root.
  const std::string& root() const { return root_; }
  // Host folder of the account's home (root/home/<user>/), with a slash.
  std::string home() const;
  // The home as the client sees it: "/home/<user>/".
  std::string remote_home() const;

  // Replaces the responder's rules file (JSON, see docs/central.md); the
  // responder re-reads it on its next look into RX/.
  void write_rules(const std::string& json);
  // Puts AT/<name> in place atomically (written aside, then renamed).
  void publish(const std::string& name, const std::string& bytes);
  // The [server] section for TestDrive::write_ini: sftp_server_address
  // ("127.0.0.1:<port>"), sftp_user_name, sftp_password, sftp_host_key,
  // remote_home_folder.
  std::map<std::string, std::string> server_settings() const;
  // The server's log (central.log in the root): one line per
  // authentication attempt and per file operation.
  std::string log() const;

 private:
  void launch(int port);

  CentralOptions options_;
  std::string root_;
  int port_ = 0;
  std::string fingerprint_;
  std::string hash_;
  long pid_ = 0;
};

}  // namespace zq::test
