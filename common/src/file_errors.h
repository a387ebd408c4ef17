// The translations of foreign errors into file statuses: one function for
// SQLite result codes, one for errno values.
#pragma once

#include "zq/file_status.h"

namespace zq::detail {

enum class SqliteStage {
  open_check,  // reading the layout of a file being opened
  operation,   // any later statement
};

// `rc` is an (extended) SQLite result code.
FileStatus status_from_sqlite(int rc, SqliteStage stage);

// `err` is an errno value of a failed open, read, write, rename or sync.
// `creating`: the file was being created, so a missing folder is an I/O
// error ("30"), not a missing file ("35").
FileStatus status_from_errno(int err, bool creating = false);

// status_from_errno for a failed open of the file `path` (host path
// `host`). Files are opened without following links: a symbolic link
// standing under the name (ELOOP) is refused ("37") with a log line.
FileStatus status_of_open(int err, std::string_view path, std::string_view host,
                          bool creating = false);

}  // namespace zq::detail
