#include "sftp_channel.h"

#include <cstring>

namespace zq::client {

namespace {

constexpr std::uint8_t kInit = 1;
constexpr std::uint8_t kVersion = 2;
constexpr std::uint8_t kOpen = 3;
constexpr std::uint8_t kClose = 4;
constexpr std::uint8_t kRead = 5;
constexpr std::uint8_t kWrite = 6;
constexpr std::uint8_t kFstat = 8;
constexpr std::uint8_t kRemove = 13;

constexpr std::uint32_t kAttrSize = 0x1;
constexpr std::uint32_t kAttrOwner = 0x2;
constexpr std::uint32_t kAttrPermissions = 0x4;
constexpr std::uint32_t kAttrTimes = 0x8;
constexpr std::uint32_t kAttrExtended = 0x80000000u;

// A reply larger than this is not what a server of ours sends: 256 KiB of
// data (the most a read asks for is less) and its header.
constexpr std::size_t kMaxPacket = 256 * 1024 + 1024;
// Each channel read asks for this much at most. libssh widens the channel's
// receive window to the size asked when that is larger than the window, so
// this is also how far the server may run ahead of us (OpenSSH's client
// allows 2 MiB).
constexpr std::size_t kReadSpace = 4u << 20;

// Reads big-endian fields from a packet, remembering a short one.
struct Reader {
  std::string_view rest;
  bool ok = true;

  std::uint32_t u32() {
    if (rest.size() < 4) return ok = false, 0;
    const auto* p = reinterpret_cast<const unsigned char*>(rest.data());
    rest.remove_prefix(4);
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  }
  std::uint64_t u64() {
    const std::uint64_t high = u32();
    return high << 32 | u32();
  }
  std::string_view string() {
    const std::uint32_t n = u32();
    if (!ok || rest.size() < n) return ok = false, std::string_view{};
    std::string_view s = rest.substr(0, n);
    rest.remove_prefix(n);
    return s;
  }
};

}  // namespace

SftpChannel::~SftpChannel() { drop(); }

void SftpChannel::drop() {
  if (channel_) ssh_channel_free(channel_);
  channel_ = nullptr;
  ssh_ = nullptr;
  start_pending_ = false;
  out_.clear();
  in_start_ = in_end_ = 0;
}

bool SftpChannel::fail(std::string text) {
  error_ = std::move(text);
  if (ssh_) {
    const char* detail = ssh_get_error(ssh_);
    if (detail && *detail) error_ += std::string(": ") + detail;
  }
  return false;
}

bool SftpChannel::start(ssh_session ssh, std::string* error) {
  ssh_ = ssh;
  channel_ = ssh_channel_new(ssh);
  if (!channel_ || ssh_channel_open_session(channel_) != SSH_OK) {
    fail("cannot open the SFTP channel");
    *error = error_;
    return false;
  }
  // The version exchange is not sent before the subsystem's answer: a
  // server may drop channel data that comes before its subsystem started
  // (seen with OpenSSH's sshd).
  if (ssh_channel_request_subsystem(channel_, "sftp") != SSH_OK) {
    fail("the server did not start SFTP");
    *error = error_;
    return false;
  }
  start_pending_ = true;
  out_.resize(out_.size() + 4);
  packet_start_ = out_.size() - 4;
  out_.push_back(static_cast<char>(kInit));
  put_u32(3);
  end_packet();
  return true;
}

// The server's version, read before the first reply.
bool SftpChannel::finish_start() {
  start_pending_ = false;
  std::string_view packet;
  if (!take_packet(&packet)) return false;
  Reader r{packet};
  if (packet.empty() || static_cast<std::uint8_t>(packet[0]) != kVersion)
    return fail("the server did not answer the SFTP version exchange");
  r.rest.remove_prefix(1);
  const std::uint32_t version = r.u32();
  if (!r.ok || version < 3) return fail("SFTP version " + std::to_string(version) + " is not supported");
  return true;
}

// ---- requests -------------------------------------------------------------

void SftpChannel::put_u32(std::uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  out_.insert(out_.end(), b, b + 4);
}

void SftpChannel::put_u64(std::uint64_t v) {
  put_u32(static_cast<std::uint32_t>(v >> 32));
  put_u32(static_cast<std::uint32_t>(v));
}

void SftpChannel::put_string(std::string_view s) {
  put_u32(static_cast<std::uint32_t>(s.size()));
  out_.insert(out_.end(), s.begin(), s.end());
}

std::uint32_t SftpChannel::begin(std::uint8_t type) {
  packet_start_ = out_.size();
  out_.resize(out_.size() + 4);  // the length, set by end_packet()
  out_.push_back(static_cast<char>(type));
  const std::uint32_t id = next_id_++;
  put_u32(id);
  return id;
}

void SftpChannel::end_packet() {
  const auto length = static_cast<std::uint32_t>(out_.size() - packet_start_ - 4);
  char* p = out_.data() + packet_start_;
  p[0] = static_cast<char>(length >> 24);
  p[1] = static_cast<char>(length >> 16);
  p[2] = static_cast<char>(length >> 8);
  p[3] = static_cast<char>(length);
}

std::uint32_t SftpChannel::open(std::string_view path, std::uint32_t flags,
                                std::uint32_t permissions) {
  const std::uint32_t id = begin(kOpen);
  put_string(path);
  put_u32(flags);
  put_u32(kAttrPermissions);
  put_u32(permissions);
  end_packet();
  return id;
}

std::uint32_t SftpChannel::read(std::string_view handle, std::uint64_t offset,
                                std::uint32_t length) {
  const std::uint32_t id = begin(kRead);
  put_string(handle);
  put_u64(offset);
  put_u32(length);
  end_packet();
  return id;
}

std::uint32_t SftpChannel::write(std::string_view handle, std::uint64_t offset, const char* data,
                                 std::size_t length) {
  const std::uint32_t id = begin(kWrite);
  put_string(handle);
  put_u64(offset);
  put_string(std::string_view(data, length));
  end_packet();
  return id;
}

std::uint32_t SftpChannel::fstat(std::string_view handle) {
  const std::uint32_t id = begin(kFstat);
  put_string(handle);
  end_packet();
  return id;
}

std::uint32_t SftpChannel::close_handle(std::string_view handle) {
  const std::uint32_t id = begin(kClose);
  put_string(handle);
  end_packet();
  return id;
}

std::uint32_t SftpChannel::remove(std::string_view path) {
  const std::uint32_t id = begin(kRemove);
  put_string(path);
  end_packet();
  return id;
}

bool SftpChannel::flush() {
  if (!channel_) return fail("no SFTP channel");
  std::size_t done = 0;
  while (done < out_.size()) {
    // libssh waits here for the server's window when it is used up.
    const int n = ssh_channel_write(channel_, out_.data() + done,
                                    static_cast<std::uint32_t>(out_.size() - done));
    if (n <= 0) return fail("the SFTP channel broke while sending");
    done += static_cast<std::size_t>(n);
  }
  out_.clear();
  return true;
}

// ---- replies --------------------------------------------------------------

bool SftpChannel::fill(std::size_t need) {
  if (in_end_ - in_start_ >= need) return true;
  // Keep what is unread at the front, then read into the space after it.
  if (in_start_ > 0) {
    std::memmove(in_.data(), in_.data() + in_start_, in_end_ - in_start_);
    in_end_ -= in_start_;
    in_start_ = 0;
  }
  if (in_.size() < kReadSpace + kMaxPacket) in_.resize(kReadSpace + kMaxPacket);
  while (in_end_ < need) {
    const std::size_t space = std::min(kReadSpace, in_.size() - in_end_);
    const int n = ssh_channel_read(channel_, in_.data() + in_end_, static_cast<std::uint32_t>(space), 0);
    if (n < 0) return fail("the SFTP channel broke");
    if (n == 0) {
      if (ssh_channel_is_eof(channel_) || !ssh_channel_is_open(channel_))
        return fail("the server closed the SFTP channel");
      continue;
    }
    in_end_ += static_cast<std::size_t>(n);
  }
  return true;
}

bool SftpChannel::take_packet(std::string_view* packet) {
  if (!fill(4)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(in_.data() + in_start_);
  const std::size_t length =
      std::size_t{p[0]} << 24 | std::size_t{p[1]} << 16 | std::size_t{p[2]} << 8 | p[3];
  if (length == 0 || length > kMaxPacket) return fail("the server sent a malformed SFTP packet");
  if (!fill(4 + length)) return false;
  *packet = std::string_view(in_.data() + in_start_ + 4, length);
  in_start_ += 4 + length;
  return true;
}

bool SftpChannel::next_reply(SftpReply* reply) {
  if (!channel_) return fail("no SFTP channel");
  if (!flush()) return false;
  if (start_pending_ && !finish_start()) return false;
  std::string_view packet;
  if (!take_packet(&packet)) return false;
  Reader r{packet.substr(1)};
  *reply = SftpReply{};
  reply->type = static_cast<std::uint8_t>(packet[0]);
  reply->id = r.u32();
  switch (reply->type) {
    case sftp_reply::kStatus: {
      reply->status = r.u32();
      // The message and its language tag are missing from some servers.
      if (!r.rest.empty()) reply->message = std::string(r.string());
      r.ok = r.ok || reply->message.empty();
      break;
    }
    case sftp_reply::kHandle: reply->handle = std::string(r.string()); break;
    case sftp_reply::kData: reply->data = r.string(); break;
    case sftp_reply::kAttrs: {
      const std::uint32_t flags = r.u32();
      if (flags & kAttrSize) {
        reply->has_size = true;
        reply->size = r.u64();
      }
      if (flags & kAttrOwner) (void)r.u64();
      if (flags & kAttrPermissions) (void)r.u32();
      if (flags & kAttrTimes) (void)r.u64();
      if (flags & kAttrExtended) {
        for (std::uint32_t n = r.u32(); r.ok && n > 0; --n) {
          (void)r.string();
          (void)r.string();
        }
      }
      break;
    }
    default: return fail("the server sent an SFTP reply of unknown type " + std::to_string(reply->type));
  }
  if (!r.ok) return fail("the server sent a malformed SFTP reply");
  return true;
}

}  // namespace zq::client
