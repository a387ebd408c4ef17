/*
 * Moves request lines between the work file and the text files exchanged with the central system.
 * Outgoing, the work file is read in order and each record becomes one line of a file named after
 * the provider code. Incoming, an answer is opened, read line by line and closed. The terminal
 * state holds one writer and one reader, so an answer must be opened before its lines are read and
 * closed before another is begun.
 */
#include "exchange_files.h"

#include "answer_aside.h"
#include "terminal_files.h"
#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/platform.h"

namespace zq::terminal {

std::string exchange_name(std::string_view provider_code, std::string_view extension) {
  return std::string(provider_code) + "." + std::string(extension);
}

std::string exchange_file_name(const PathSettings& paths, Box box, std::string_view provider_code,
                               std::string_view extension) {
  return in_folder(box == Box::outbox ? paths.outbox_folder : paths.inbox_folder,
                   exchange_name(provider_code, extension));
}

void set_exchange_file_name(TerminalState& s, Box box, std::string_view extension) {
  s.exchange_file_name = exchange_file_name(s.paths, box, view(s.block.provider_code), extension);
}

void write_outbox_file(TerminalState& s, std::string_view extension) {
  set_exchange_file_name(s, Box::outbox, extension);
  KeyedFile& work = s.files.work;
  // The two opens are tracked apart because either can fail alone: without the outbox file the
  // work file is still read through, and without the work file no line is written.
  const bool work_open = check_work(work, work.open(OpenMode::input)).is_ok();
  LineWriter& out = s.files.exchange_out.emplace(s.exchange_file_name);
  const bool out_open = check(out.open(), kExchangeFileName, out.path()).is_ok();
  if (work_open) {
    request_line line;
    // Any status but success ends the loop: the end of the file, or a
    // failure that has been reported and would only repeat.
    while (check_work(work, work.read_next(record_bytes(line))).is_ok())
      if (out_open)
        (void)check(out.write(std::string_view(reinterpret_cast<const char*>(&line), sizeof line)),
                    kExchangeFileName, out.path());
    (void)check_work(work, work.close());
  }
  if (out_open) (void)check(out.close(), kExchangeFileName, out.path());
  s.files.exchange_out.reset();
}

bool open_answer(TerminalState& s, const std::string& path) {
  LineReader& in = s.files.exchange_in.emplace(path, sizeof(request_line));
  return check(in.open(), kExchangeFileName, in.path()).is_ok();
}

FileStatus read_answer_line(TerminalState& s, request_line& line) {
  // With no reader in place there is no path to name, so this status is returned without a report.
  if (!s.files.exchange_in) return FileStatus::not_open_input();
  LineReader& in = *s.files.exchange_in;
  const FileStatus st = check(in.read(record_bytes(line)), kExchangeFileName, in.path());
  if (st.is_ok() && in.last_line_cut())
    log_line("ZQAUT", in.path() + " line " + std::to_string(in.line_number()) +
                          " is longer than 154 characters; the rest is ignored");
  return st;
}

void close_answer(TerminalState& s) {
  // After a failed open the reader is in place but not open; it is then only dropped, which avoids
  // reporting a second failure for the same file.
  if (s.files.exchange_in && s.files.exchange_in->is_open())
    (void)check(s.files.exchange_in->close(), kExchangeFileName, s.files.exchange_in->path());
  s.files.exchange_in.reset();
}

std::optional<std::string> answer_is_in(const TerminalState& s, std::string_view extension) {
  std::string path = exchange_file_name(s.paths, Box::inbox, view(s.block.provider_code), extension);
  if (!platform::file_exists(path)) return std::nullopt;
  return path;
}

void set_aside_left_answer(TerminalState& s, std::string_view extension) {
  if (const auto path = answer_is_in(s, extension))
    (void)set_aside(s.paths, *path, "is an answer left from an earlier exchange");
}

bool is_blank_status(const request_line& line) { return is_spaces(view(line.line_status)); }

std::string_view reason_text(std::string_view line_status) {
  // The bound is i + 1 < size because size - 1 would wrap around on an empty status. "CARENC  X"
  // stops at i = 6 and gives six characters. The result is a view into the caller's text and must
  // not outlive it.
  for (std::size_t i = 0; i + 1 < line_status.size(); ++i)
    if (line_status[i] == ' ' && line_status[i + 1] == ' ') return line_status.substr(0, i);
  return line_status;
}

}  // namespace zq::terminal
