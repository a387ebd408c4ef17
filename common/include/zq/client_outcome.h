// The outcome file of the client: how the transfer library learns what a
// client run that it started did, without keeping anything in memory from
// one call to the next.
//
// The client writes one small text file per kind of transfer and exchange
// file, beside its log in the PRG folder, named "ZQXCL." + verb + "." +
// the local file name of the script's first put or get:
//
//   C:\ZQ\PRG\ZQXCL.PUT.0012.REQ   the sends of 0012.REQ
//   C:\ZQ\PRG\ZQXCL.GET.0012.REQ   the fetches of its answer
//   C:\ZQ\PRG\ZQXCL.GET.SFTP.INI   the update's stamp fetch
//
// A script without a put or get line (the update's second script when no
// table is newer) has no outcome file. The file holds "key=value" lines,
// CR LF, in this order:
//
//   running=4242   the process id of a client of this file that has
//                  started and not yet ended ("" none)
//   started=8812   that process's start mark (platform::process_start_mark):
//                  a client ended by force (a power cut, a kill) leaves its
//                  id behind, and the system gives the id to another
//                  process sooner or later; a process whose mark differs is
//                  not the client named ("" unknown: the id alone counts)
//   server=no      what the last client run that ended found: "yes" it
//                  logged in, "no" the server could not be reached (no
//                  connection, a host key that does not match, a refused
//                  login), "" unknown (no run has ended yet)
//   exit=1         that run's exit status (docs/client.md)
//
// A client writes it when it starts (running and started set, the rest
// kept) and when it ends (running and started cleared when they still name
// this process, server and exit set). Every write goes to a temporary name first and is renamed
// over the file, so a reader never sees half of one. Overlapping clients
// of the same file (the cycles of a wait) may each write it; the last one
// to end gives server and exit. The file is never deleted; a missing or
// unreadable file reads as all fields empty.
#pragma once

#include <string>
#include <string_view>

namespace zq {

// A get downloads into the local path + this tag + the client's process id
// and renames the file to its final name only once it is complete; the
// library follows a download's bytes by that name.
inline constexpr const char* kPartFileTag = ".zqpart.";

struct ClientOutcome {
  std::string running;  // process id of a client still running, or ""
  std::string started;  // its start mark, or ""
  std::string server;   // "yes", "no" or ""
  std::string exit;     // exit status of the last run that ended, or ""
};

// The outcome file's path for `verb` ("PUT" or "GET") and the local file
// name (its folder is dropped).
std::string client_outcome_path(std::string_view prg_folder, std::string_view verb,
                                std::string_view local_path);

// The partial download of `local_path` by the client `pid`.
std::string part_file_path(std::string_view local_path, long pid);

// The process id that `text` holds (the outcome file's running=, the end
// of a part file's name), or 0 when it holds none: empty, not all digits,
// zero, or more than nine digits.
long process_id_of(std::string_view text);

// The start mark of the process `pid` as `started` holds it ("" when it
// cannot be read).
std::string start_mark_text(long pid);

ClientOutcome read_client_outcome(std::string_view path);
// False when the file could not be written (the old one is left).
bool write_client_outcome(std::string_view path, const ClientOutcome& outcome);

}  // namespace zq
