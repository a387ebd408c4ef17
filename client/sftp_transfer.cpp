// The session's transfers: put and get.
//
// get: the download goes to "<name>.zqpart.<pid>" in the target folder,
// is flushed to disk and only then renamed to its final name, so a failed
// or killed get never leaves a file under the final name. The size is asked
// for in the same flight as the first reads; reads of 64 KiB are kept in
// flight, each at its own offset, never past the size the server gave (nor
// past where it said the file ends), and their number grows while the rate
// grows with it. Replies may come in any order and short: the rest of a
// short read is asked for again. The handle's close is sent once the data is
// in, without waiting for its answer: nothing depends on it, and a remove
// that follows travels with it.
// put: the remote file is written under its own name, truncated first
// (no extra names in the server's folders), in writes of at most 128 KiB
// (larger ones make some servers drop the session), many in flight. Any
// failed write stops the put; the file is then removed before its handle is
// closed, so the server never sees it finished. The close waits for every
// write's answer for the same reason.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <limits>
#include <unordered_map>
#include <vector>

#include "sftp_session.h"
#include "ssh_error.h"
#include "zq/client_outcome.h"
#include "zq/drive_path.h"
#include "zq/platform.h"

namespace zq::client {

namespace {

constexpr uint32_t kReadChunk = 64 * 1024;
// Reads in flight: the first flight's, and the most the window grows to
// (4 MiB: what the channel lets the server send ahead, sftp_channel.cpp).
constexpr size_t kFirstReadWindow = 16;
constexpr size_t kMaxReadWindow = 64;
constexpr size_t kWriteChunk = 128 * 1024;
constexpr size_t kWritesInFlight = 32;
constexpr const char* kPartTag = zq::kPartFileTag;

// The name after the last '/' or '\'.
std::string base_name(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string folder_of(const std::string& host) {
  size_t at = host.find_last_of('/');
  if (at == std::string::npos) return ".";
  return at == 0 ? "/" : host.substr(0, at);
}

// Partial downloads of the same file left by runs that were killed.
void remove_dead_parts(const std::string& final_host) {
  const std::string folder = folder_of(final_host);
  const std::string prefix = base_name(final_host) + kPartTag;
  std::vector<std::string> names;
  if (platform::list_folder(folder, &names) != 0) return;
  for (const std::string& name : names) {
    if (name.rfind(prefix, 0) != 0) continue;
    std::string pid_text = name.substr(prefix.size());
    if (pid_text.empty() || pid_text.size() > 9 ||
        !std::all_of(pid_text.begin(), pid_text.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const long pid = std::stol(pid_text);
    if (pid != platform::process_id() && !platform::process_running(pid))
      (void)platform::delete_file(folder + "/" + name);
  }
}

}  // namespace

// Grows the number of reads in flight while the rate grows: one window's
// worth of replies is about one round trip; the window doubles as long as
// that round's rate beat the best one by a tenth, and stays once two rounds
// in a row did not (one slow round on a busy machine is no verdict).
class ReadWindow {
 public:
  size_t size() const { return size_; }
  void received(size_t bytes) {
    using Clock = std::chrono::steady_clock;
    if (replies_ == 0) round_start_ = Clock::now();
    round_bytes_ += bytes;
    if (++replies_ < size_ || settled_) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - round_start_).count();
    const double rate = seconds > 0 ? static_cast<double>(round_bytes_) / seconds : 0;
    if (rate > best_ * 1.1 && size_ < kMaxReadWindow) {
      size_ = std::min(kMaxReadWindow, size_ * 2);
      flat_rounds_ = 0;
    } else if (best_ > 0 && ++flat_rounds_ == 2) {
      settled_ = true;
    }
    best_ = std::max(best_, rate);
    replies_ = 0;
    round_bytes_ = 0;
  }

 private:
  size_t size_ = kFirstReadWindow;
  size_t replies_ = 0;
  size_t round_bytes_ = 0;
  double best_ = 0;
  int flat_rounds_ = 0;
  bool settled_ = false;
  std::chrono::steady_clock::time_point round_start_;
};

long long SftpSession::download(const std::string& remote, const std::string& handle,
                                platform::File& local, std::string* error) {
  constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();
  struct Read {
    uint64_t offset;
    uint32_t length;
  };
  std::unordered_map<uint32_t, Read> in_flight;
  std::deque<Read> rests;  // what short reads left out
  uint64_t size = kUnknown;    // from the server's attributes
  uint64_t ends_at = kUnknown; // the lowest offset the server said is past the end
  uint64_t next = 0;
  uint64_t received = 0;
  uint64_t highest = 0;
  ReadWindow window;
  const uint32_t stat_id = sftp_.fstat(handle);
  bool stat_pending = true;
  auto broke = [&](const std::string& what) {
    *error = broken(what).text;
    return -1LL;
  };
  for (;;) {
    const uint64_t limit = std::min(size, ends_at);
    while (in_flight.size() < window.size()) {
      Read r{};
      if (!rests.empty()) {
        r = rests.front();
        rests.pop_front();
        if (r.offset >= limit) continue;
        r.length = static_cast<uint32_t>(std::min<uint64_t>(r.length, limit - r.offset));
      } else if (next < limit) {
        r = {next, static_cast<uint32_t>(std::min<uint64_t>(kReadChunk, limit - next))};
        next += r.length;
      } else {
        break;
      }
      in_flight.emplace(sftp_.read(handle, r.offset, r.length), r);
    }
    if (in_flight.empty() && rests.empty() && !stat_pending) break;
    SftpReply reply;
    if (!next_reply(&reply)) return broke("read of " + remote);
    if (reply.id == stat_id) {
      stat_pending = false;
      if (reply.type == sftp_reply::kAttrs && reply.has_size) size = reply.size;
      continue;
    }
    auto it = in_flight.find(reply.id);
    if (it == in_flight.end()) {
      *error = "the server answered a read that was not asked for";
      state_ = State::broken;
      return -1;
    }
    const Read r = it->second;
    in_flight.erase(it);
    if (reply.type == sftp_reply::kStatus) {
      if (reply.status != sftp_status::kEof) {
        *error = refused("read", reply).text;
        return -1;
      }
      ends_at = std::min(ends_at, r.offset);
      continue;
    }
    if (reply.type != sftp_reply::kData || reply.data.size() > r.length) {
      *error = "the server answered a read with more than was asked";
      state_ = State::broken;
      return -1;
    }
    const size_t n = reply.data.size();
    if (n == 0) {
      ends_at = std::min(ends_at, r.offset);
      continue;
    }
    if (platform::Errno err = local.write_at(r.offset, {reply.data.data(), n})) {
      *error = "write of the local file: " + platform::describe(err);
      return -1;
    }
    received += n;
    highest = std::max<uint64_t>(highest, r.offset + n);
    window.received(n);
    if (n < r.length) rests.push_back({r.offset + n, r.length - static_cast<uint32_t>(n)});
  }
  // Every byte below the end came exactly once (the reads split the file
  // and the rests of short reads are asked again), so the count tells
  // whether the file was whole.
  const uint64_t end = std::min(size, ends_at);
  if ((size != kUnknown && ends_at < size) || highest > end || received != end) {
    *error = "the remote file ended at byte " + std::to_string(std::min(ends_at, highest)) +
             (size != kUnknown ? " of " + std::to_string(size) : std::string()) +
             ": it changed while it was read";
    return -1;
  }
  return static_cast<long long>(received);
}

Outcome SftpSession::get(const std::string& remote, const std::string& local) {
  Outcome ready = need_ready("get");
  if (!ready.ok) return ready;
  std::string target = local;
  if (!target.empty() && (target.back() == '\\' || target.back() == '/')) target += base_name(remote);
  std::string final_host = host_path(target);

  watchdog_.progress();
  SftpReply reply;
  if (!reply_to(sftp_.open(remote, sftp_open::kRead, 0), &reply)) return broken("cannot open " + remote);
  if (reply.type == sftp_reply::kStatus) return refused("cannot open " + remote, reply);
  if (reply.type != sftp_reply::kHandle) return broken("cannot open " + remote + ": no handle");
  const std::string handle = reply.handle;
  // The handle is closed in the background from here on.
  auto close_remote = [&] {
    unawaited_.push_back(sftp_.close_handle(handle));
    (void)sftp_.flush();
  };

  remove_dead_parts(final_host);
  std::string part = final_host + kPartTag + std::to_string(platform::process_id());
  // Created anew for the owner only: whatever stands under the name (a part
  // left by an earlier run with this process id, or a link planted there)
  // is removed, never written through, and a name taken again before the
  // creation is refused.
  (void)platform::delete_file(part);
  platform::File part_file;
  if (platform::Errno err = part_file.open(part, platform::Access::create_new)) {
    close_remote();
    return {false, "cannot create " + part + ": " +
                       (err == EEXIST ? std::string("another file took its name")
                                      : platform::describe(err))};
  }
  watchdog_.set_partial_file(part);
  std::string error;
  long long received = download(remote, handle, part_file, &error);
  // The remote handle first: the network part is done before the disk's.
  if (state_ == State::ready) close_remote();
  if (platform::Errno err = part_file.close(); err != 0 && received >= 0) {
    error = "close of " + part + ": " + platform::describe(err);
    received = -1;
  }
  if (received >= 0) {
    platform::ReplaceStep step{};
    // A failed sync of the folder comes after the rename: the file is in
    // place, and only the rename's lasting through a power cut is unsure.
    if (platform::Errno err = platform::replace_file(part, final_host, &step);
        err != 0 && step != platform::ReplaceStep::sync_folder) {
      error = (step == platform::ReplaceStep::sync ? "flush of " + part
                                                   : "rename of " + part + " to " + final_host) +
              ": " + platform::describe(err);
      received = -1;
    }
  }
  if (received < 0) {
    (void)platform::delete_file(part);
    watchdog_.set_partial_file("");
    return {false, "get " + remote + ": " + error};
  }
  watchdog_.set_partial_file("");
  return {true, std::to_string(received) + " bytes"};
}

Outcome SftpSession::put(const std::string& local, const std::string& remote) {
  Outcome ready = need_ready("put");
  if (!ready.ok) return ready;
  std::string source = host_path(local);
  platform::File in;
  // Not through a link planted in the outbox: its target (anything this
  // user may read) would go to the server.
  if (platform::Errno err = in.open(source, platform::Access::read_no_follow))
    return {false, "cannot read " + local + " (" + source + "): " +
                       (err == ELOOP ? std::string("a symbolic link, not sent")
                                     : platform::describe(err))};
  platform::FileInfo info;
  if (in.info(&info) != 0 || info.kind != platform::FileKind::regular)
    return {false, "cannot read " + local + ": not a regular file"};
  std::string target = remote;
  if (!target.empty() && target.back() == '/') target += base_name(local);

  watchdog_.progress();
  SftpReply reply;
  const uint32_t flags = sftp_open::kWrite | sftp_open::kCreate | sftp_open::kTruncate;
  if (!reply_to(sftp_.open(target, flags, 0644), &reply)) return broken("cannot create " + target);
  if (reply.type != sftp_reply::kHandle) {
    if (reply.type == sftp_reply::kStatus) return refused("cannot create " + target, reply);
    return broken("cannot create " + target + ": no handle");
  }
  const std::string handle = reply.handle;
  std::vector<char> buffer(kWriteChunk);
  std::unordered_map<uint32_t, uint64_t> in_flight;  // id -> offset
  uint64_t sent = 0;
  bool at_end = false;
  std::string error;
  while (error.empty()) {
    while (!at_end && in_flight.size() < kWritesInFlight) {
      std::size_t n = 0;
      if (platform::Errno err = in.read(buffer, &n)) {
        error = "read of " + local + ": " + platform::describe(err);
        break;
      }
      if (n == 0) {
        at_end = true;
        break;
      }
      in_flight.emplace(sftp_.write(handle, sent, buffer.data(), n), sent);
      sent += n;
    }
    if (!error.empty() || in_flight.empty()) break;
    if (!next_reply(&reply)) return broken("write of " + target);
    if (in_flight.erase(reply.id) == 0) continue;
    if (reply.type != sftp_reply::kStatus || reply.status != sftp_status::kOk)
      error = refused("write of " + target, reply).text;
  }
  (void)in.close();
  if (error.empty()) {
    if (!reply_to(sftp_.close_handle(handle), &reply)) return broken("close of " + target);
    if (reply.type != sftp_reply::kStatus || reply.status != sftp_status::kOk)
      return refused("close of " + target, reply);
    return {true, std::to_string(sent) + " bytes"};
  }
  // Take the half-written file away before its handle closes, so the
  // server never sees it finished. Writes still in flight are answered
  // first or after; their answers no longer matter.
  for (const auto& w : in_flight) unawaited_.push_back(w.first);
  const uint32_t remove_id = sftp_.remove(target);
  unawaited_.push_back(sftp_.close_handle(handle));
  if (!reply_to(remove_id, &reply)) state_ = State::broken;
  return {false, "put " + target + ": " + error};
}

}  // namespace zq::client
