// Helpers of the client's end-to-end tests: the staged program, its script
// and log in a test drive, and waiting for processes and files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "test_drive.h"

namespace zq::test {

std::string client_program();
// `text` in double quotes, inner quotes doubled, as the script language
// writes a value.
std::string script_quoted(const std::string& text);
// Writes "C:\ZQ\PRG\SFTP.TXT" (0600): the two option lines the library
// writes, then `lines`, each ended by CR LF.
void write_client_script(const TestDrive& drive, const std::vector<std::string>& lines);
std::string client_log(const TestDrive& drive);

// The names in a host folder, sorted (empty when it does not exist).
std::vector<std::string> files_in(const std::string& folder);
size_t count(const std::string& text, const std::string& needle);
// `size` bytes that differ from block to block (quick to make).
std::string pattern_bytes(size_t size);
// A file of `size` zero bytes that takes no disk space.
void make_sparse(const std::string& path, uintmax_t size);
// `text` with the character at `at` changed to another of its kind (a
// base64 or hex digit), so it stays well-formed but names another key.
std::string changed_at(std::string text, size_t at);
// ssh-keygen's fingerprint of a key file, without its "SHA256:"/"MD5:"
// prefix; `hash` is "sha256" or "md5".
std::string keygen_fingerprint(const std::string& key_file, const std::string& hash);

// A listening socket on 127.0.0.1 that nobody serves (connections are
// made, nothing is ever said); its port in *port.
int silent_listener(int* port);

// Starts `program` with no arguments, output to /dev/null.
pid_t spawn(const std::string& program);
// Its exit status, or -1 after `timeout_s` (it is then killed).
int wait_exit(pid_t pid, int timeout_s);
// Polls `ready` until it holds (true) or `timeout_s` passes (false).
bool wait_for(const std::function<bool()>& ready, int timeout_s,
              std::chrono::milliseconds interval = std::chrono::milliseconds(10));

}  // namespace zq::test
