// The platform layer: every operating-system service the system uses, in
// one place, so that another platform's implementation can sit beside the
// POSIX one (platform_posix.cpp). Paths are system paths (drive mapping
// applied inside) unless a name says host.
//
// The file-system services return 0 for success, as the installation's
// programs expect, and a non-zero value otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zq::platform {

// 0 when the file (or folder) exists.
int file_exists(std::string_view path);
// 0 when the file was deleted.
int delete_file(std::string_view path);
// 0 when the folder exists and is now the current directory.
int change_folder(std::string_view path);
// 0 when the folder was created (its parent must exist).
int create_folder(std::string_view path);
// 0 when `from` was renamed to `to`, replacing `to` atomically.
int rename_file(std::string_view from, std::string_view to);

// True when group or others may read the file (a file holding a secret
// must not be). False also when the file does not exist.
bool readable_by_others(std::string_view path);
// Restricts the file to its owner (0600).
int make_owner_only(std::string_view path);

// Today's local date as YYYYMMDD.
std::string local_date();
// Local time as "YYYY-MM-DD HH:MM:SS" for log lines.
std::string local_timestamp();

// Starts `host_program` (no arguments) as an independent process: its own
// session, standard input and output on /dev/null, no other inherited
// descriptors; the environment is inherited. Returns 0 when the process was
// started (the program was found and executed), non-zero otherwise.
int start_detached(std::string_view program_path);
// Reaps every child process that has already ended, without waiting.
void reap_ended_children();

// Dynamic libraries.
using LibraryHandle = void*;
// Loads the library at `path`; nullptr on failure, with the reason in
// `error`.
LibraryHandle load_library(std::string_view path, std::string* error);
// The address of `symbol`, or nullptr (reason in `error`).
void* find_symbol(LibraryHandle lib, const char* symbol, std::string* error);
void release_library(LibraryHandle lib);

// Whether standard error is a terminal.
bool stderr_is_terminal();
// Process id, for log lines.
long process_id();

}  // namespace zq::platform
