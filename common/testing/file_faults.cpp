/*
 * Makes file operations fail on demand, for SQLite and for the platform layer alike. A VFS
 * registered as SQLite's default asks platform::injected_fault before opens, reads, writes, syncs
 * and deletes, turns an errno into an SQLite result code, and otherwise forwards to the former
 * default VFS. The FileFaults object is the injector that answers: its constructor sets it, its
 * destructor takes it away, and fault() decides by folder, operation and remaining bytes.
 */
#include "file_faults.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace zq::test {
namespace {

using platform::FileOp;

// ---- The SQLite side: a VFS in front of the usual one ---------------------
//
// Each file of ours holds the usual VFS's file right after it; every method
// asks the injector first (by the file's full name), then passes on.

sqlite3_vfs* g_real = nullptr;
std::atomic<bool> g_active{false};  // a FileFaults lives

// `base` must stay the first member, as SQLite hands back a pointer to it that as_fault casts to
// the whole struct. The usual VFS's file starts at `this + 1`, in room reserved through szOsFile.
struct FaultFile {
  sqlite3_file base;
  const char* name;  // SQLite keeps the name alive while the file is open
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FaultFile* as_fault(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f); }

// SQLite opens temporary files with a null name; those have no path to match and get no fault. A
// result of 0 means go on.
platform::Errno ask(FileOp op, const char* name, std::uint64_t bytes = 0) {
  return name ? platform::injected_fault(op, name, bytes) : 0;
}

int f_close(sqlite3_file* f) {
  FaultFile* ff = as_fault(f);
  // The inner methods are null when the usual VFS opened nothing, and then there is nothing to
  // close.
  return ff->real()->pMethods ? ff->real()->pMethods->xClose(ff->real()) : SQLITE_OK;
}
int f_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 offset) {
  FaultFile* ff = as_fault(f);
  // Asked before the read with the full size requested, so a refused read leaves `buf` untouched.
  // Whatever the errno, SQLite sees a read error.
  if (ask(FileOp::read, ff->name, static_cast<std::uint64_t>(n))) return SQLITE_IOERR_READ;
  return ff->real()->pMethods->xRead(ff->real(), buf, n, offset);
}
int f_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 offset) {
  FaultFile* ff = as_fault(f);
  if (platform::Errno err = ask(FileOp::write, ff->name, static_cast<std::uint64_t>(n)))
    return err == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
  return ff->real()->pMethods->xWrite(ff->real(), buf, n, offset);
}
int f_truncate(sqlite3_file* f, sqlite3_int64 size) {
  FaultFile* ff = as_fault(f);
  return ff->real()->pMethods->xTruncate(ff->real(), size);
}
int f_sync(sqlite3_file* f, int flags) {
  FaultFile* ff = as_fault(f);
  if (ask(FileOp::sync, ff->name)) return SQLITE_IOERR_FSYNC;
  return ff->real()->pMethods->xSync(ff->real(), flags);
}
int f_size(sqlite3_file* f, sqlite3_int64* size) {
  return as_fault(f)->real()->pMethods->xFileSize(as_fault(f)->real(), size);
}
int f_lock(sqlite3_file* f, int level) {
  return as_fault(f)->real()->pMethods->xLock(as_fault(f)->real(), level);
}
int f_unlock(sqlite3_file* f, int level) {
  return as_fault(f)->real()->pMethods->xUnlock(as_fault(f)->real(), level);
}
int f_check_lock(sqlite3_file* f, int* out) {
  return as_fault(f)->real()->pMethods->xCheckReservedLock(as_fault(f)->real(), out);
}
int f_control(sqlite3_file* f, int op, void* arg) {
  return as_fault(f)->real()->pMethods->xFileControl(as_fault(f)->real(), op, arg);
}
int f_sector(sqlite3_file* f) {
  return as_fault(f)->real()->pMethods->xSectorSize(as_fault(f)->real());
}
int f_device(sqlite3_file* f) {
  return as_fault(f)->real()->pMethods->xDeviceCharacteristics(as_fault(f)->real());
}
int f_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return as_fault(f)->real()->pMethods->xShmMap(as_fault(f)->real(), page, size, extend, out);
}
int f_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return as_fault(f)->real()->pMethods->xShmLock(as_fault(f)->real(), offset, n, flags);
}
void f_shm_barrier(sqlite3_file* f) { as_fault(f)->real()->pMethods->xShmBarrier(as_fault(f)->real()); }
int f_shm_unmap(sqlite3_file* f, int remove) {
  return as_fault(f)->real()->pMethods->xShmUnmap(as_fault(f)->real(), remove);
}
// Pages read through the memory map would pass by xRead: with faults the
// map gives none, and SQLite reads them.
int f_fetch(sqlite3_file* f, sqlite3_int64 offset, int n, void** out) {
  *out = nullptr;
  if (g_active.load()) return SQLITE_OK;
  return as_fault(f)->real()->pMethods->xFetch(as_fault(f)->real(), offset, n, out);
}
int f_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return as_fault(f)->real()->pMethods->xUnfetch(as_fault(f)->real(), offset, page);
}

// Version 3 of the method table is the one that includes xFetch and xUnfetch; the order of the
// entries is fixed by SQLite's struct.
const sqlite3_io_methods kMethods = {
    3,           f_close,      f_read,       f_write,      f_truncate,  f_sync,
    f_size,      f_lock,       f_unlock,     f_check_lock, f_control,   f_sector,
    f_device,    f_shm_map,    f_shm_lock,   f_shm_barrier, f_shm_unmap, f_fetch,
    f_unfetch,
};

int v_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  FaultFile* ff = as_fault(f);
  // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the inner
  // file has methods of its own.
  ff->base.pMethods = nullptr;
  ff->name = name;
  // Asked before the inner open, so a refused open creates no file.
  if (ask(FileOp::open, name)) return SQLITE_CANTOPEN;
  // Cleared so that the pMethods test below does not read leftover bytes if the inner open fails
  // early.
  std::memset(ff->real(), 0, static_cast<std::size_t>(g_real->szOsFile));
  const int rc = g_real->xOpen(g_real, name, ff->real(), flags, out_flags);
  // Follows the inner file rather than `rc`: a failed open that still set methods needs its
  // xClose, which reaches it through kMethods.
  if (ff->real()->pMethods) ff->base.pMethods = &kMethods;
  return rc;
}
int v_delete(sqlite3_vfs*, const char* name, int sync_folder) {
  if (ask(FileOp::remove, name)) return SQLITE_IOERR_DELETE;
  return g_real->xDelete(g_real, name, sync_folder);
}
int v_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_real->xAccess(g_real, name, flags, out);
}
int v_full_name(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_real->xFullPathname(g_real, name, n, out);
}
void* v_dl_open(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void v_dl_error(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*v_dl_sym(sqlite3_vfs*, void* lib, const char* sym))(void) {
  return g_real->xDlSym(g_real, lib, sym);
}
void v_dl_close(sqlite3_vfs*, void* lib) { g_real->xDlClose(g_real, lib); }
int v_random(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int v_sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int v_time(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int v_last_error(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int v_time64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

sqlite3_vfs g_vfs{};

// Makes the fault VFS SQLite's default (once; it only passes on while no
// injector is set). At start-up, so that files opened before a FileFaults
// exists are in its reach too.
void install_vfs() {
  // Both start-up and each FileFaults constructor come here; the flag lets the registration happen
  // once, whichever is first.
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_initialize();
    // Must come before the registration below: afterwards the default would be g_vfs itself, and
    // each forwarded call would recurse without end.
    g_real = sqlite3_vfs_find(nullptr);
    // Version 2 adds xCurrentTimeInt64; the system-call methods of version 3 are not offered.
    g_vfs.iVersion = 2;
    // SQLite allocates this many bytes for a file, so both structs must fit: with 8-byte pointers,
    // 16 for FaultFile plus the usual VFS's own size.
    g_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "zq-faults";
    g_vfs.xOpen = v_open;
    g_vfs.xDelete = v_delete;
    g_vfs.xAccess = v_access;
    g_vfs.xFullPathname = v_full_name;
    g_vfs.xDlOpen = v_dl_open;
    g_vfs.xDlError = v_dl_error;
    g_vfs.xDlSym = v_dl_sym;
    g_vfs.xDlClose = v_dl_close;
    g_vfs.xRandomness = v_random;
    g_vfs.xSleep = v_sleep;
    g_vfs.xCurrentTime = v_time;
    g_vfs.xGetLastError = v_last_error;
    g_vfs.xCurrentTimeInt64 = v_time64;
    sqlite3_vfs_register(&g_vfs, 1);
  });
}

// The comma expression exists to run install_vfs during static initialisation.
const bool g_installed = (install_vfs(), true);

}  // namespace

// Trailing slashes go because fault() expects the separator right after the folder: "/tmp/a//" is
// kept as "/tmp/a".
FileFaults::FileFaults(std::string host_folder) : folder_(std::move(host_folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  install_vfs();
  // Set before the injector, and cleared after it in the destructor, so that fetches from the
  // memory map are already off whenever rules can apply.
  g_active = true;
  platform::set_fault_injector(this);
}

FileFaults::~FileFaults() {
  platform::set_fault_injector(nullptr);
  g_active = false;
}

// The room counts from this call on; earlier writes are not charged, and a new call replaces what
// was left.
void FileFaults::disk_full_after(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  write_room_ = bytes;
}

void FileFaults::reads_fail_after(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  read_room_ = bytes;
}

// The operation's number is the index into fails_, so it must stay below that array's size. An
// `error` of 0 lifts the rule.
void FileFaults::fail(platform::FileOp op, platform::Errno error) {
  std::lock_guard lock(mutex_);
  fails_[static_cast<int>(op)] = error;
}

void FileFaults::heal() {
  std::lock_guard lock(mutex_);
  write_room_ = read_room_ = kNoLimit;
  for (platform::Errno& e : fails_) e = 0;
}

int FileFaults::injected() const {
  std::lock_guard lock(mutex_);
  return injected_;
}

// Returns the errno to inject, or 0 to let the operation go ahead. A rule set by fail() wins over
// the byte limits and uses up no room.
platform::Errno FileFaults::fault(platform::FileOp op, std::string_view host_path,
                                  std::uint64_t bytes) {
  // Needs no lock, as folder_ does not change after construction. The separator test keeps
  // siblings out: with folder "/tmp/a", "/tmp/ab/x" shares the prefix but has 'b' where '/' must
  // be.
  if (host_path.size() <= folder_.size() || !host_path.starts_with(folder_) ||
      host_path[folder_.size()] != '/')
    return 0;
  std::lock_guard lock(mutex_);
  platform::Errno err = fails_[static_cast<int>(op)];
  // Only reads and writes have a byte limit; for other operations the pointer is null and the
  // limit is skipped.
  std::uint64_t* room = op == FileOp::write ? &write_room_ : op == FileOp::read ? &read_room_ : nullptr;
  if (!err && room && *room != kNoLimit) {
    // With 100 bytes of room, a write of 60 leaves 40; one of 50 then fails whole and sets the
    // room to 0, so a later write of 10 fails too, although it would have fitted.
    if (bytes > *room) {
      *room = 0;
      err = op == FileOp::write ? ENOSPC : EIO;
    } else {
      *room -= bytes;
    }
  }
  if (err) ++injected_;
  return err;
}

}  // namespace zq::test
