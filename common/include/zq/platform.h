// The platform layer: every operating-system service the system uses, in
// one place, so that another platform's implementation can sit beside the
// POSIX one (platform_posix.cpp). Nothing outside this layer calls the
// operating system for files, processes or libraries.
//
// Paths are system paths ("C:\ZQ\PRG\ZQ.INI"): the drive mapping is applied
// inside. A host path (absolute, as host_path() gives) passes unchanged.
//
// Errors keep their cause: a service that can fail returns an `Errno`, 0
// for success, otherwise the cause as an errno value (ENOENT, EACCES,
// ENOSPC, EIO, ...). Another platform's side maps its own codes onto these,
// so callers (and the file statuses made from them) read one set of causes.
// A question with a yes/no answer returns bool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq::platform {

using Errno = int;

// The cause as a short text for a log line ("No space left on device").
std::string describe(Errno err);

// ---- Files and folders by name ----------------------------------------------

// True when the file (or folder) exists.
bool file_exists(std::string_view path);
Errno delete_file(std::string_view path);
// Makes the folder the current directory.
Errno change_folder(std::string_view path);
// Creates the folder (its parent must exist; EEXIST when it is there), for
// its owner only (0700): the work folders hold personal data.
Errno create_folder(std::string_view path);
// Renames `from` to `to`, replacing `to` atomically.
Errno rename_file(std::string_view from, std::string_view to);

// Puts the finished file `new_file` in the place of `target` so that a
// crash or power cut at any moment leaves either the old file or the whole
// new one: syncs `new_file` to disk, renames it over `target`, then syncs
// the folder so that the rename itself lasts. On failure `failed_step`
// (when given) tells which of the three failed; after a failed folder sync
// the new file is already in place.
enum class ReplaceStep { sync, rename, sync_folder };
Errno replace_file(std::string_view new_file, std::string_view target,
                   ReplaceStep* failed_step = nullptr);
// Syncs the folder itself: names created, renamed or deleted in it last.
Errno sync_folder(std::string_view path);
// The names of the entries in the folder, "." and ".." left out.
Errno list_folder(std::string_view path, std::vector<std::string>* names);

enum class FileKind { regular, folder, other };
struct FileInfo {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
  unsigned permissions = 0;  // POSIX bits (0644); 0600 where a platform has no such bits
  bool owned_by_user = false;  // owned by the user running this process
};
// What the file (or folder) at `path` is; follows links.
Errno file_info(std::string_view path, FileInfo* info);
// True when the name itself is a symbolic link (whatever it points at).
bool is_link(std::string_view path);
// Bytes free for this user in the file system that holds the folder.
Errno free_space(std::string_view folder, std::uint64_t* bytes);

// True when group or others may read the file (a file holding a secret
// must not be). False also when the file does not exist.
bool readable_by_others(std::string_view path);
// Restricts the file to its owner (0600).
Errno make_owner_only(std::string_view path);

// ---- Open files -------------------------------------------------------------

// Every access that may write never goes through a symbolic link standing
// under the file's name: the open fails with ELOOP, so a link planted in
// one of the system's folders cannot turn a write against its target.
enum class Access {
  read,        // an existing file, for reading
  read_no_follow,  // the same, refused (ELOOP) when a link stands under the name
  read_write,  // an existing file, for reading and writing
  truncate,    // for writing: created, or emptied when it exists
  append,      // for writing at its end: created when missing
  create_new,  // for reading and writing: created; EEXIST when anything has the name
  open_or_create,  // for reading and writing: created when missing, kept when there
};

// The bits of a file that holds personal data or a secret, and the default
// of every file the system creates.
inline constexpr unsigned kOwnerOnly = 0600;

// A file opened by this layer; closed when it goes (errors of that close
// are lost: call close() where they matter). Reads and writes retry when a
// signal interrupts them.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // `permissions`: the bits of a file the open creates.
  Errno open(std::string_view path, Access access, unsigned permissions = kOwnerOnly);
  bool is_open() const { return handle_ >= 0; }

  Errno info(FileInfo* info) const;
  // Takes away group and other bits not in `permissions` (an existing file
  // that allows more than asked for).
  Errno restrict_permissions(unsigned permissions);

  // Up to data.size() bytes from the current position: one read, so *got
  // may be less; 0 at the end of the file.
  Errno read(std::span<char> data, std::size_t* got);
  // data.size() bytes at `offset`; *got is less only at the end of the file.
  Errno read_at(std::uint64_t offset, std::span<char> data, std::size_t* got);
  // The rest of the file appended to `text`; EFBIG once it would exceed
  // `limit` bytes.
  Errno read_to_end(std::string* text, std::size_t limit);

  // All of `data` at the current position (at the end for append). A short
  // append is one system write, so lines of processes appending to the same
  // file do not interleave.
  Errno write_all(std::string_view data);
  // All of `data` at `offset`.
  Errno write_at(std::uint64_t offset, std::string_view data);

  // An exclusive lock on the whole file, without waiting: EWOULDBLOCK when
  // another holds it. It belongs to this open file (a second open, even in
  // the same process, does not get it) and goes with it: at close, and when
  // the process ends in any way, also when it is killed.
  Errno lock_exclusive();
  // Empties the file.
  Errno truncate_to_zero();

  Errno sync();       // data and metadata to disk
  Errno sync_data();  // data to disk (and the size when it changed)
  Errno close();

 private:
  std::intptr_t handle_ = -1;  // the platform's handle (a descriptor here)
  std::string host_;           // for the fault layer
};

// Writes all of `text` to standard error.
void write_standard_error(std::string_view text);
// Whether standard error is a terminal.
bool stderr_is_terminal();

// ---- Faults for tests -------------------------------------------------------

// Tests make file operations fail as a full disk, a failing disk or a
// failing sync do, on any machine and without privileges: an injector set
// here is asked before each file operation of this layer (and, through the
// tests' storage layer, of the keyed files) and answers the Errno to fail
// with, or 0 to let the operation run. `bytes` is the size of a read or a
// write (0 for the other operations). Every platform's side asks it.
enum class FileOp { open, read, write, sync, rename, remove };
class FaultInjector {
 public:
  virtual ~FaultInjector() = default;
  virtual Errno fault(FileOp op, std::string_view host_path, std::uint64_t bytes) = 0;
};
// nullptr: no faults (the default). The injector must outlive its use.
void set_fault_injector(FaultInjector* injector);
// The injected fault for `op` on `host_path`, or 0.
Errno injected_fault(FileOp op, std::string_view host_path, std::uint64_t bytes = 0);

// ---- Time -------------------------------------------------------------------

// Today's local date as YYYYMMDD.
std::string local_date();
// Local time as "YYYY-MM-DD HH:MM:SS" for log lines.
std::string local_timestamp();

// ---- Processes --------------------------------------------------------------

// Starts `program_path` (no arguments) as an independent process: its own
// session, standard input and output on /dev/null, no other inherited
// descriptors; the environment is inherited. Succeeds when the process was
// started (the program was found and executed).
Errno start_detached(std::string_view program_path);
// Starts `program` with `arguments` as an independent process, as
// start_detached does (own session, standard input and output on
// /dev/null, no inherited descriptors beyond them). A `program` without a
// folder is looked for on PATH. For helpers of the desktop such as the
// browser.
Errno start_command(const std::string& program, const std::vector<std::string>& arguments);
// Reaps every child process that has already ended, without waiting.
void reap_ended_children();
// Starts it as start_detached does and returns the child's process id, for
// wait_for_run; 0 when it was not started.
long start_awaitable(std::string_view program_path);
// Waits at most `wait_ms` for the child `run_id` to end. `ended` when it
// has (it is then reaped), with its exit status (-1 when a signal ended it
// or another waiter reaped it first).
struct RunEnd {
  bool ended = false;
  int exit_status = -1;
};
RunEnd wait_for_run(long run_id, int wait_ms);
// No core dump of this process from now on: its core-file limit is 0 and
// it is marked not dumpable (which also keeps other processes of the same
// user from reading its memory). For a process that holds a password.
Errno forbid_core_dumps();
// Process id, for log lines and names of a process's own files.
long process_id();
// True unless the process `pid` is known to have ended.
bool process_running(long pid);
// A mark of when the process `pid` started, the same as long as it runs
// and another for a later process given the same id (the clock ticks from
// the boot to its start on POSIX, its creation time on Windows); 0 when no
// such process runs or the mark cannot be read. It is not a time of day
// and does not move when the clock is set.
std::uint64_t process_start_mark(long pid);
// A write to a closed connection gives an error instead of ending the
// process.
void ignore_broken_pipe();
// Ends the process at once, without running destructors or exit handlers
// (from a watchdog thread while other threads are stuck).
[[noreturn]] void exit_now(int status);
// True while the system ends the process having stopped its other threads
// already: on Windows the DLLs' end handlers, and with them the exit
// handlers a DLL registered, run at that point. Such a handler must not
// wait for a thread or take a lock that a stopped thread may have held
// (it would wait for ever); it can only let things go. Always false on
// POSIX, where exit handlers run with every thread alive.
bool process_exit_underway();
// The user's home folder (for the drive mapping's default roots).
std::string home_folder();

// Helper programs that a program runs and waits for (the report's PDF
// maker), and the scratch folders they need; in platform_posix_run.cpp.
//
// The host path of the program `name` in the folders of PATH, or "" when
// no folder holds an executable file of that name.
std::string find_program(std::string_view name);
// Runs `host_program` with `args` in its own process group, standard input
// on /dev/null and standard output and error appended to the host file
// `output_file` (or /dev/null when empty); waits at most `timeout_s`
// seconds, then kills the group. Its exit status, or -1 when it could not
// be started, ended by a signal or ran out of time.
int run_and_wait(std::string_view host_program, const std::vector<std::string>& args,
                 std::string_view output_file, int timeout_s);
// Whether the process runs with the administrator's rights (root).
bool is_administrator();
// The host folder for temporary files ($TMPDIR, else /tmp).
std::string temp_folder();
// The absolute host path of `path` (relative to the current folder).
std::string absolute_path(std::string_view path);
// Removes the folder and everything in it (0 also when it is not there).
Errno remove_tree(std::string_view path);
// The file: URL of an absolute host path, for a program that opens URLs
// (the path's characters in UTF-8, bytes other than letters, digits, "/",
// "-", ".", "_" and "~" percent-encoded; a Windows path as
// file:///C:/Users/Jo%C3%A3o/...).
std::string file_url(std::string_view absolute_host_path);

// ---- The text UI's console -------------------------------------------------

// The terminal (console) the text UI draws on: standard input and output
// when they are one (then `out` is a stream of its own on it, so that
// standard output can be held while the UI is up), otherwise the
// controlling terminal. False when there is none.
bool open_console(std::FILE** in, std::FILE** out);
// The UI draws UTF-8 whatever the environment's locale says (under
// LC_ALL=C the accented letters would come out garbled): the locale's own
// character set when it is UTF-8, otherwise a UTF-8 locale of the system
// (C.UTF-8). False when no UTF-8 locale can be had.
bool take_utf8_locale();
// While the UI is up, standard output and standard error, where they are a
// terminal, are held in a file (a log line says where) so that nothing the
// program writes garbles the screen; release_console_output() gives them
// their terminal back and writes out what was held (at most 1 MiB). Only
// async-signal-safe calls in the release: it also runs on a fatal signal.
void hold_console_output();
void release_console_output();
// Until unwatch_fatal_ends(): when the process is ended by a fatal signal,
// an interrupt or the closing of its window, `give_back` (which gives the
// terminal back) runs once, then the held output is released, then the end
// takes its course as it would have at save_fatal_ends() (called before
// curses starts, which puts handlers of its own in place).
void save_fatal_ends();
void watch_fatal_ends(void (*give_back)());
void unwatch_fatal_ends();

// ---- Dynamic libraries ------------------------------------------------------

using LibraryHandle = void*;
// Loads the library at `path`; nullptr on failure, with the reason in
// `error`.
LibraryHandle load_library(std::string_view path, std::string* error);
// The address of `symbol`, or nullptr (reason in `error`).
void* find_symbol(LibraryHandle lib, const char* symbol, std::string* error);
void release_library(LibraryHandle lib);

// ---- Network ----------------------------------------------------------------

// A TCP connection to `host`:`port` within `timeout_ms` (each address the
// name gives in turn), in blocking mode with Nagle's delay off. Returns
// the socket, or -1 with the reason in `error`.
std::intptr_t connect_tcp(const std::string& host, int port, int timeout_ms, std::string* error);
// Ends both directions of a connection (another thread blocked on it
// returns), without closing the socket.
void shutdown_socket(std::intptr_t socket);
void close_socket(std::intptr_t socket);

// ---- Desktop ----------------------------------------------------------------

// Fills `out` with `size` bytes from the system's cryptographic random
// source; false when it cannot.
bool random_bytes(unsigned char* out, std::size_t size);
// Writes `bytes` to a new file `name` in a new folder of the host's
// temporary space that only the owner may enter, the file itself readable
// by its owner only. Returns the file's host path, or "" on failure. For a
// secret that must reach another program of the same user without a
// command line.
std::string write_private_file(std::string_view name, std::string_view bytes);
// Removes a file made by write_private_file, and its folder.
void remove_private_file(const std::string& host_path);
// Opens the file at `host_path` with the program the desktop opens files
// of its type with (for a page, the user's default browser), without
// waiting: xdg-open with its file: URL; on Windows, the shell's "open".
// Succeeds when that program was started.
Errno open_with_desktop(const std::string& host_path);

}  // namespace zq::platform
