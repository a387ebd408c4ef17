// An SFTP (version 3) conversation over one SSH channel of a logged-in
// libssh session, with as many requests in flight as the caller sends.
//
// libssh 0.10 can read ahead but waits for each write's status before the
// next write, so a put crawls on a line with delay; and its session start
// waits for every reply on the way. Here requests are queued, sent together
// by flush(), and the replies, in whatever order the server sends them, are
// taken one at a time by next_reply() and matched by the caller to its
// requests by id.
//
// start() opens the channel, starts the "sftp" subsystem and queues the
// version exchange: the server's version is read with the first reply the
// caller waits for, so the first request travels with the exchange.
#pragma once

#include <libssh/libssh.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zq::client {

// Reply types and status codes of the protocol (version 3).
namespace sftp_reply {
inline constexpr std::uint8_t kStatus = 101;
inline constexpr std::uint8_t kHandle = 102;
inline constexpr std::uint8_t kData = 103;
inline constexpr std::uint8_t kAttrs = 105;
}  // namespace sftp_reply

namespace sftp_status {
inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kEof = 1;
inline constexpr std::uint32_t kNoSuchFile = 2;
inline constexpr std::uint32_t kPermissionDenied = 3;
}  // namespace sftp_status

// Open flags.
namespace sftp_open {
inline constexpr std::uint32_t kRead = 0x01;
inline constexpr std::uint32_t kWrite = 0x02;
inline constexpr std::uint32_t kCreate = 0x08;
inline constexpr std::uint32_t kTruncate = 0x10;
}  // namespace sftp_open

struct SftpReply {
  std::uint8_t type = 0;
  std::uint32_t id = 0;
  std::uint32_t status = 0;  // kStatus
  std::string message;       // kStatus: the server's text
  std::string handle;        // kHandle
  std::string_view data;     // kData: valid until the next next_reply()
  bool has_size = false;     // kAttrs
  std::uint64_t size = 0;
};

class SftpChannel {
 public:
  SftpChannel() = default;
  ~SftpChannel();
  SftpChannel(const SftpChannel&) = delete;
  SftpChannel& operator=(const SftpChannel&) = delete;

  // Opens the channel and starts the subsystem; false with the reason.
  bool start(ssh_session ssh, std::string* error);
  bool started() const { return channel_ != nullptr; }

  // Queue one request each and return its id.
  std::uint32_t open(std::string_view path, std::uint32_t flags, std::uint32_t permissions);
  std::uint32_t read(std::string_view handle, std::uint64_t offset, std::uint32_t length);
  std::uint32_t write(std::string_view handle, std::uint64_t offset, const char* data,
                      std::size_t length);
  std::uint32_t fstat(std::string_view handle);
  std::uint32_t close_handle(std::string_view handle);
  std::uint32_t remove(std::string_view path);

  // Sends what is queued. False when the connection failed.
  bool flush();
  // Sends what is queued and waits for the next reply. False when the
  // connection failed or the server sent something that is not SFTP v3
  // (error() says which).
  bool next_reply(SftpReply* reply);

  const std::string& error() const { return error_; }
  // Drops the channel without waiting for anything.
  void drop();

 private:
  std::uint32_t begin(std::uint8_t type);
  void put_u32(std::uint32_t v);
  void put_u64(std::uint64_t v);
  void put_string(std::string_view s);
  void end_packet();
  // Reads at least `need` bytes into in_ (beyond in_start_).
  bool fill(std::size_t need);
  bool take_packet(std::string_view* packet);
  bool finish_start();
  bool fail(std::string text);

  ssh_session ssh_ = nullptr;
  ssh_channel channel_ = nullptr;
  bool start_pending_ = false;
  std::uint32_t next_id_ = 1;
  std::vector<char> out_;
  std::size_t packet_start_ = 0;
  std::vector<char> in_;
  std::size_t in_start_ = 0;
  std::size_t in_end_ = 0;
  std::string error_;
};

}  // namespace zq::client
