#include "file_errors.h"

#include <sqlite3.h>

#include <cerrno>
#include <string>

#include "zq/error_report.h"

namespace zq::detail {

FileStatus status_from_sqlite(int rc, SqliteStage stage) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return FileStatus::ok();
    case SQLITE_CONSTRAINT:  // the prime key or a unique alternate key exists
      return FileStatus::duplicate_key();
    case SQLITE_NOTADB:
      return FileStatus::wrong_layout();
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
      // While a file is opened: it has no (or another) keyed-file schema.
      return stage == SqliteStage::open_check ? FileStatus::wrong_layout() : FileStatus::io_error();
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:  // the file was there (callers test for a missing file first)
      return FileStatus::not_permitted();
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOMEM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
    case SQLITE_TOOBIG:
    default:
      return FileStatus::io_error();
  }
}

FileStatus status_from_errno(int err, bool creating) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return creating ? FileStatus::io_error() : FileStatus::no_file();
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ELOOP:  // a link where the file should be
      return FileStatus::not_permitted();
    default:  // ENOSPC, EIO, EDQUOT, ...
      return FileStatus::io_error();
  }
}

FileStatus status_of_open(int err, std::string_view path, std::string_view host, bool creating) {
  if (err == ELOOP)
    log_line("file", std::string(path) + " (" + std::string(host) +
                         ") is a symbolic link: refused, nothing is read or written through it");
  return status_from_errno(err, creating);
}

}  // namespace zq::detail
