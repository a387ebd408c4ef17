// The session's transfers: put and get.
//
// get: the download goes to "<name>.zqpart.<pid>" in the target folder,
// is flushed to disk and only then renamed to its final name, so a failed
// or killed get never leaves a file under the final name; reads are
// pipelined (16 requests of 32 KiB in flight, each at its own offset,
// never past the size the server gave at open).
// put: the remote file is written under its own name, truncated first
// (no extra names in the server's folders), in writes of at most 128 KiB.
#include <fcntl.h>  // O_ flags of sftp_open

#include <algorithm>
#include <deque>
#include <vector>

#include "sftp_session.h"
#include "ssh_error.h"
#include "zq/client_outcome.h"
#include "zq/drive_path.h"
#include "zq/platform.h"

namespace zq::client {

namespace {

constexpr uint32_t kReadChunk = 32 * 1024;
constexpr size_t kReadsInFlight = 16;
constexpr size_t kWriteChunk = 128 * 1024;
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

long long SftpSession::download(sftp_file file, platform::File& local, unsigned long long size, bool size_known,
                                std::string* error) {
  std::vector<char> buffer(kReadChunk);
  unsigned long long received = 0;
  if (!size_known) {
    // No size from the server: plain sequential reads to the end.
    while (true) {
      ssize_t n = sftp_read(file, buffer.data(), buffer.size());
      if (n < 0) {
        *error = failed("read").text;
        return -1;
      }
      if (n == 0) return static_cast<long long>(received);
      if (platform::Errno err =
              local.write_at(received, {buffer.data(), static_cast<size_t>(n)})) {
        *error = "write of the local file: " + platform::describe(err);
        return -1;
      }
      received += static_cast<unsigned long long>(n);
      watchdog_.progress();
    }
  }
  struct Request {
    unsigned long long offset;
    uint32_t length;
    int id;
  };
  std::deque<Request> in_flight;
  auto ask = [&](unsigned long long offset, uint32_t length) {
    sftp_seek64(file, offset);
    int id = sftp_async_read_begin(file, length);
    if (id < 0) return false;
    in_flight.push_back({offset, length, id});
    return true;
  };
  unsigned long long next = 0;
  while (true) {
    while (in_flight.size() < kReadsInFlight && next < size) {
      auto length = static_cast<uint32_t>(std::min<unsigned long long>(kReadChunk, size - next));
      if (!ask(next, length)) {
        *error = failed("read request").text;
        return -1;
      }
      next += length;
    }
    if (in_flight.empty()) break;
    Request r = in_flight.front();
    in_flight.pop_front();
    int n = sftp_async_read(file, buffer.data(), r.length, static_cast<uint32_t>(r.id));
    if (n < 0) {
      *error = failed("read").text;
      return -1;
    }
    if (n == 0) {
      *error = "the remote file ended at byte " + std::to_string(r.offset) + " of " +
               std::to_string(size) + ": it changed while it was read";
      return -1;
    }
    if (platform::Errno err = local.write_at(r.offset, {buffer.data(), static_cast<size_t>(n)})) {
      *error = "write of the local file: " + platform::describe(err);
      return -1;
    }
    received += static_cast<unsigned long long>(n);
    watchdog_.progress();
    // A server may answer with less than asked: ask for the rest.
    if (static_cast<uint32_t>(n) < r.length &&
        !ask(r.offset + static_cast<unsigned>(n), r.length - static_cast<uint32_t>(n))) {
      *error = failed("read request").text;
      return -1;
    }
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
  sftp_file file = sftp_open(sftp_, remote.c_str(), O_RDONLY, 0);
  if (!file) return failed("cannot open " + remote);
  watchdog_.progress();
  unsigned long long size = 0;
  bool size_known = false;
  if (sftp_attributes attrs = sftp_fstat(file)) {
    if (attrs->flags & SSH_FILEXFER_ATTR_SIZE) {
      size = attrs->size;
      size_known = true;
    }
    sftp_attributes_free(attrs);
  }

  remove_dead_parts(final_host);
  std::string part = final_host + kPartTag + std::to_string(platform::process_id());
  // Created anew for the owner only: whatever stands under the name (a part
  // left by an earlier run with this process id, or a link planted there)
  // is removed, never written through, and a name taken again before the
  // creation is refused.
  (void)platform::delete_file(part);
  platform::File part_file;
  if (platform::Errno err = part_file.open(part, platform::Access::create_new)) {
    sftp_close(file);
    return {false, "cannot create " + part + ": " +
                       (err == EEXIST ? std::string("another file took its name")
                                      : platform::describe(err))};
  }
  watchdog_.set_partial_file(part);
  std::string error;
  long long received = download(file, part_file, size, size_known, &error);
  // The remote handle first: the network part is done before the disk's.
  if (received >= 0 && sftp_close(file) != SSH_OK) {
    error = failed("close of " + remote).text;
    received = -1;
  } else if (received < 0) {
    sftp_close(file);
  }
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
  if (platform::Errno err = in.open(source, platform::Access::read))
    return {false, "cannot read " + local + " (" + source + "): " + platform::describe(err)};
  platform::FileInfo info;
  if (in.info(&info) != 0 || info.kind != platform::FileKind::regular)
    return {false, "cannot read " + local + ": not a regular file"};
  std::string target = remote;
  if (!target.empty() && target.back() == '/') target += base_name(local);

  watchdog_.progress();
  sftp_file file = sftp_open(sftp_, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!file) return failed("cannot create " + target);
  watchdog_.progress();
  std::vector<char> buffer(kWriteChunk);
  unsigned long long sent = 0;
  std::string error;
  while (error.empty()) {
    std::size_t n = 0;
    if (platform::Errno err = in.read(buffer, &n)) {
      error = "read of " + local + ": " + platform::describe(err);
      break;
    }
    if (n == 0) break;
    ssize_t w = sftp_write(file, buffer.data(), n);
    if (w != static_cast<ssize_t>(n)) {
      error = failed("write of " + target).text;
      break;
    }
    sent += n;
    watchdog_.progress();
  }
  (void)in.close();
  if (error.empty()) {
    if (sftp_close(file) != SSH_OK) return failed("close of " + target);
    watchdog_.progress();
    return {true, std::to_string(sent) + " bytes"};
  }
  // Take the half-written file away before its handle closes, so the
  // server never sees it finished.
  if (state_ == State::ready) sftp_unlink(sftp_, target.c_str());
  sftp_close(file);
  return {false, "put " + target + ": " + error};
}

}  // namespace zq::client
