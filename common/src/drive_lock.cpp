/*
 * Lets one holder at a time use an installation, through an exclusive lock on a file in its
 * folder. The lock decides who holds the drive; the process id written in the file only tells a
 * refused caller whether the holder is its own process. The lock lasts while file_ stays open.
 */
#include "zq/drive_lock.h"

#include <cerrno>
#include <string>

#include "zq/error_report.h"
#include "zq/folder_join.h"
#include "zq/platform.h"

namespace zq {
namespace {

// The process id written in the lock file, or -1.
long holder_of(const std::string& path) {
  platform::File file;
  std::string text;
  // At most 32 bytes are read, and the digits end at the first other character: "1234\n" gives
  // 1234.
  if (file.open(path, platform::Access::read) != 0 || file.read_to_end(&text, 32) != 0) return -1;
  long pid = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    pid = pid * 10 + (c - '0');
  }
  return pid > 0 ? pid : -1;
}

}  // namespace

DriveLock::~DriveLock() { release(); }

std::string DriveLock::lock_path(const std::string& install_folder) {
  return in_folder(install_folder, kDriveLockName);
}

long DriveLock::holder(const std::string& install_folder) {
  return holder_of(lock_path(install_folder));
}

DriveLockOutcome DriveLock::take(const std::string& install_folder) {
  // Taking it again through the same object changes nothing.
  if (file_.is_open()) return DriveLockOutcome::taken;
  const std::string path = lock_path(install_folder);
  platform::File file;
  platform::Errno err = file.open(path, platform::Access::open_or_create);
  if (err == 0) err = file.lock_exclusive();
  if (err == EWOULDBLOCK)
    return holder_of(path) == platform::process_id() ? DriveLockOutcome::held_by_process
                                                     : DriveLockOutcome::in_use;
  if (err != 0) {
    log_line("drive lock", path + " cannot be locked: " +
                               (err == ELOOP ? std::string("it is a symbolic link")
                                             : platform::describe(err)));
    return DriveLockOutcome::failed;
  }
  // Who holds it, for the library inside this process and for a person
  // looking at the file.
  if (file.truncate_to_zero() != 0 ||
      file.write_at(0, std::to_string(platform::process_id()) + "\n") != 0)
    log_line("drive lock", path + ": the holder's process id cannot be written");
  file_ = std::move(file);
  return DriveLockOutcome::taken;
}

// The file and the id in it remain, so holder() can still name a process that has let go.
void DriveLock::release() {
  if (file_.is_open()) (void)file_.close();
}

}  // namespace zq
