// The drive mapping: every path inside the system keeps the installation's
// own form ("C:\ZQ\TX\0012.REQ"); host_path() turns it into a host path at
// the moment a file is opened, created, tested or deleted.
//
// - "X:" (a letter in either case) maps to the folder named by the
//   environment variable ZQ_DRIVE_X; backslashes become slashes.
// - With ZQ_DRIVE_C unset, "C:" maps to $XDG_DATA_HOME/zq/C, or
//   ~/.local/share/zq/C when XDG_DATA_HOME is unset. Other letters whose
//   variable is unset map likewise to .../zq/<letter>.
// - A path that starts with "/" is a host path and passes unchanged.
// - Anything else is relative and passes with its backslashes turned into
//   slashes.
#pragma once

#include <string>
#include <string_view>

namespace zq {

std::string host_path(std::string_view system_path);

// The host folder that a drive letter maps to (no trailing slash).
std::string drive_root(char letter);

}  // namespace zq
