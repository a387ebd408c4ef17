// The exchange files with the central system: request (".REQ") and
// confirmation (".AUT") written into the outbox from the work file, and
// their answers of the same name read from the inbox. Every line is one
// 154-character request_line, ended by CR LF.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "terminal_state.h"
#include "zq/records.h"

namespace zq::terminal {

enum class Box { outbox, inbox };

// The file name passed to the transfer library: provider_code, ".", the
// extension ("0012.REQ"), 8 characters.
std::string exchange_name(std::string_view provider_code, std::string_view extension);

// The path of an exchange file: `outbox_folder` or `inbox_folder` followed
// by exchange_name. With the default folders it is the 17-character
// "C:\ZQ\TX\0012.REQ" / "C:\ZQ\RX\0012.AUT".
std::string exchange_file_name(const PathSettings& paths, Box box, std::string_view provider_code,
                               std::string_view extension);

// Sets exchange_file_name for the current provider_code.
void set_exchange_file_name(TerminalState& s, Box box, std::string_view extension);

// Writes the outbox file with `extension` from the work file: every line,
// in ascending procedure_code, unchanged and in full. An existing file of
// that name is replaced.
void write_outbox_file(TerminalState& s, std::string_view extension);

// The path of the inbox answer of `extension` for the current provider
// when that file exists.
std::optional<std::string> answer_is_in(const TerminalState& s, std::string_view extension);

// Opens the answer at `path` for input as the exchange file. False when it
// did not open (reported).
bool open_answer(TerminalState& s, const std::string& path);
// Reads the next answer line: "00" a line, "10" the end; a status above
// "2" has been reported. A line longer than 154 characters whose rest is
// not spaces is logged with its line number.
FileStatus read_answer_line(TerminalState& s, request_line& line);
// Closes the answer file if it is open.
void close_answer(TerminalState& s);

// An answer of the same name left in the inbox by an earlier exchange (a
// late copy from an overlapping client run, an answer kept after a failed
// read) would be taken for the answer to the next request: it is set
// aside for the administrator (answer_aside.h) before the new file is
// written.
void set_aside_left_answer(TerminalState& s, std::string_view extension);

// line_status all spaces: authorized (or, in a confirmation answer,
// recorded by the central).
bool is_blank_status(const request_line& line);

// The reason text of a line_status: the status up to its first two
// consecutive spaces (pairs starting at positions 1 to 19), or all 20
// characters when it has no such pair.
std::string_view reason_text(std::string_view line_status);

}  // namespace zq::terminal
