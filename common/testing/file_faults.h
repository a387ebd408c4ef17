// Injectable file faults for tests: a full disk, a failing read, a failing
// sync, on any machine and without privileges (no small file system to
// mount, no root).
//
// While a FileFaults lives, every file operation under its folder is
// checked against its rules: the operations of the platform layer (line,
// relative and installation files, logs, the client's transfers) and those
// of the keyed files' storage, through an SQLite VFS that passes
// everything on to the usual one after asking the same rules. Operations
// outside the folder are never touched. One FileFaults at a time.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "zq/platform.h"

namespace zq::test {

class FileFaults : public platform::FaultInjector {
 public:
  // `host_folder`: only files in it (and below) fail.
  explicit FileFaults(std::string host_folder);
  ~FileFaults() override;
  FileFaults(const FileFaults&) = delete;
  FileFaults& operator=(const FileFaults&) = delete;

  // A disk with `bytes` of room left: a write that would go past it fails
  // with ENOSPC (and so does every later one).
  void disk_full_after(std::uint64_t bytes);
  // Reads fail with EIO once `bytes` have been read.
  void reads_fail_after(std::uint64_t bytes);
  // Every operation `op` fails with `error` from now on.
  void fail(platform::FileOp op, platform::Errno error);
  // No more faults (counts stay).
  void heal();

  // How many faults were injected so far.
  int injected() const;

  platform::Errno fault(platform::FileOp op, std::string_view host_path,
                        std::uint64_t bytes) override;

 private:
  static constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};
  std::string folder_;
  mutable std::mutex mutex_;
  std::uint64_t write_room_ = kNoLimit;
  std::uint64_t read_room_ = kNoLimit;
  platform::Errno fails_[6] = {};  // by FileOp
  int injected_ = 0;
};

}  // namespace zq::test
