// One terminal per drive: an exclusive lock on "ZQ.LCK" in the
// installation folder ("C:\ZQ\ZQ.LCK"). The terminal takes it at start-up
// and holds it for its whole run; the transfer library takes it for the
// table update, so that a library loaded by another program cannot rebuild
// the tables or rewrite the stamps while a terminal runs (or run two
// updates at once). The system releases the lock when its holder ends in
// any way, also when it is killed: no stale lock is ever left.
//
// The holder writes its process id into the file. The library, loaded into
// the terminal that holds the lock, finds its own process id there and goes
// on under the terminal's lock.
#pragma once

#include <string>

#include "zq/platform.h"

namespace zq {

inline constexpr const char* kDriveLockName = "ZQ.LCK";

enum class DriveLockOutcome {
  taken,             // this object holds the lock
  held_by_process,   // this process holds it already (the terminal around the library)
  in_use,            // another process holds it
  failed,            // the lock file cannot be opened or locked (logged)
};

class DriveLock {
 public:
  DriveLock() = default;
  ~DriveLock();
  DriveLock(const DriveLock&) = delete;
  DriveLock& operator=(const DriveLock&) = delete;

  // Takes the lock of the installation in `install_folder` (a system path,
  // "C:\ZQ") without waiting. A link standing as the lock file is refused
  // (failed).
  DriveLockOutcome take(const std::string& install_folder);
  // Gives the lock back (also done by the destructor).
  void release();

  // The system path of the lock file of `install_folder`.
  static std::string lock_path(const std::string& install_folder);
  // The process id its holder wrote in the lock file, or -1 (none
  // written, or the file unreadable).
  static long holder(const std::string& install_folder);

 private:
  platform::File file_;
};

}  // namespace zq
