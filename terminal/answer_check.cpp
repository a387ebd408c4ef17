/*
 * Decides whether an answer file belongs to the request in the work file. check_answer gathers the
 * requested codes and the beneficiary, then reads the answer once, judging its lines and hashing
 * them in the same pass. The digest is compared with the one that remember_taken stored earlier,
 * so that function belongs after an answer has been taken in: called sooner, it would make a
 * second try at the same answer look like a copy.
 */
#include "answer_check.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "exchange_files.h"
#include "zq/field.h"
#include "zq/folder_join.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"
#include "zq/line_file.h"

namespace zq::terminal {
namespace {

// FNV-1a, 64 bits: enough to tell a copy of the same answer from another.
struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  void add(std::string_view bytes) {
    // Unsigned, so that a byte above 0x7F is not sign-extended into the upper bits of h.
    for (unsigned char c : bytes) {
      h ^= c;
      h *= 1099511628211ull;
    }
  }
  std::string hex() const {
    char buf[17];
    // Zero-padded to 16 digits, the exact length that last_taken reads back; the 17th byte holds
    // the terminator.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
  }
};

std::string taken_record_path(const TerminalState& s, std::string_view extension) {
  return in_folder(s.paths.prg_folder, "TAKEN." + exchange_name(view(s.block.provider_code), extension));
}

std::string last_taken(const TerminalState& s, std::string_view extension) {
  LineReader in(taken_record_path(s, extension), 16);
  // No record yet gives "", which never equals a 16-digit digest.
  if (!in.open().is_ok()) return "";
  char line[16];
  const bool read = in.read(line).is_ok();
  (void)in.close();
  return read ? std::string(line, sizeof line) : "";
}

std::string line_label(std::uint64_t number) { return "line " + std::to_string(number); }

}  // namespace

AnswerCheck check_answer(const TerminalState& s, std::string_view extension, const std::string& path) {
  std::set<std::string, std::less<>> codes;
  std::string beneficiary;
  {
    // A handle of its own on the work file, which the exchange has closed.
    KeyedFile work(s.paths.work_file_path, layouts::work_file);
    // If the work file does not open, codes stays empty and no line of the answer can pass the
    // checks below.
    if (work.open(OpenMode::input).is_ok()) {
      request_line line;
      while (work.read_next(record_bytes(line)).is_ok()) {
        // The set stores its own string, since the next read overwrites line.
        codes.emplace(view(line.procedure_code));
        if (beneficiary.empty()) beneficiary = view(line.beneficiary_code);
      }
      (void)work.close();
    }
  }
  const std::string_view provider = view(s.block.provider_code);

  AnswerCheck check;
  LineReader answer(path, sizeof(request_line));
  if (!answer.open().is_ok()) return check;
  Digest digest;
  std::uint64_t lines = 0;
  request_line line;
  while (answer.read(record_bytes(line)).is_ok()) {
    ++lines;
    digest.add({reinterpret_cast<const char*>(&line), sizeof line});
    digest.add("\n");
    // The first misfit decides, but reading goes on so that the digest covers all lines.
    if (check.fit != AnswerFit::this_request) continue;
    if (view(line.provider_code) != provider) {
      check = {AnswerFit::other_provider,
               line_label(lines) + " carries provider " + std::string(view(line.provider_code)) +
                   ", not " + std::string(provider), ""};
    } else if (view(line.beneficiary_code) != beneficiary) {
      check = {AnswerFit::other_beneficiary,
               line_label(lines) + " carries beneficiary " + std::string(view(line.beneficiary_code)) +
                   ", not " + beneficiary, ""};
    } else if (!codes.contains(view(line.procedure_code))) {
      check = {AnswerFit::code_not_requested, line_label(lines) + " carries procedure " +
                                                 std::string(view(line.procedure_code)) +
                                                 ", which was not requested", ""};
    }
  }
  (void)answer.close();
  // Set after the loop, because each misfit above replaces check with an empty digest.
  check.digest = digest.hex();
  // Without lines the digest is just the starting value of h, equal for all empty answers, hence
  // the test on lines.
  if (check.fit == AnswerFit::this_request && lines > 0 && check.digest == last_taken(s, extension))
    check = {AnswerFit::already_taken, "is identical to the answer taken in before", check.digest};
  return check;
}

void remember_taken(const TerminalState& s, std::string_view extension, const std::string& digest) {
  LineWriter out(taken_record_path(s, extension));
  if (out.open().is_ok()) {
    (void)out.write(digest);
    (void)out.close();
  }
}

}  // namespace zq::terminal
