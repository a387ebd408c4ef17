// The client's own log, "ZQXCL.LOG" in the PRG folder: one line per event
// (time, process id, text), appended with a single write so that lines of
// overlapping runs never mix. It never holds the password: callers pass
// describe_command() texts, never script lines. Failures to log are ignored;
// the client shows nothing.
#pragma once

#include <string>
#include <string_view>

namespace zq::client {

class ClientLog {
 public:
  // `host_path`: the log file's host path ("" logs nothing).
  explicit ClientLog(std::string host_path) : path_(std::move(host_path)) {}
  // Safe to call from any thread.
  void write(std::string_view text) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace zq::client
