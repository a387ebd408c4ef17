#include "confirmation.h"

#include <set>
#include <string>
#include <vector>

#include "answer_aside.h"
#include "exchange_files.h"
#include "exchange_wait.h"
#include "show_screen.h"
#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/folder_join.h"
#include "zq/platform.h"

namespace zq::terminal {
namespace {

constexpr std::string_view kCentralError = "ERRO SISTEMA CENTRAL";

// Writes one confirmed procedure; false when it is not recorded. A
// duplicate prime key ("22") is a procedure recorded before.
bool record(KeyedFile& hon, const confirmed_procedure& procedure) {
  const FileStatus st = hon.write(record_bytes(procedure));
  if (st.is_ok() || st == FileStatus::duplicate_key()) return true;
  report_file_error(kConfirmedFileName, hon.path(), st);
  return false;
}

// What reading a confirmation answer into HON.DTA found.
struct Recorded {
  // No line came back with "ERRO SISTEMA CENTRAL" and every line meant to
  // be recorded was.
  bool all_recorded = true;
  bool read_to_end = false;
  int lines_recorded = 0;
  std::set<std::string, std::less<>> codes_back;  // procedure codes of the answer's lines
};

// Reads the confirmation answer at `path` into HON.DTA. `tell_user`: each
// "ERRO SISTEMA CENTRAL" line is shown ("Erro ao gravar procedimento: ").
// A non-empty `only_provider` records only the lines of that provider.
Recorded record_answer(TerminalState& s, const std::string& path, bool tell_user,
                       std::string_view only_provider) {
  Recorded out;
  const bool answer_open = open_answer(s, path);
  KeyedFile& hon = s.files.confirmed;
  const FileStatus opened = hon.open(OpenMode::input_output);
  if (!opened.is_ok()) report_file_error(kConfirmedFileName, hon.path(), opened);

  out.read_to_end = answer_open;
  request_line line;
  while (answer_open) {
    const FileStatus st = read_answer_line(s, line);
    if (st.is_end()) break;
    if (!st.is_ok()) {
      out.read_to_end = false;
      break;
    }
    if (!only_provider.empty() && view(line.provider_code) != only_provider) {
      log_line("ZQAUT", path + ": a line of provider " + std::string(view(line.provider_code)) +
                            " is not recorded");
      continue;
    }
    out.codes_back.emplace(view(line.procedure_code));
    std::string_view error_mark = "     ";
    if (view(line.line_status) == kCentralError) {
      out.all_recorded = false;
      if (tell_user)
        show_message(s, "Erro ao gravar procedimento: " + std::string(view(line.procedure_code)));
      fill(span(line.line_status), ' ');
      error_mark = "ERRO ";
    }
    if (!is_blank_status(line)) continue;
    if (!opened.is_ok() || !record(hon, build_confirmed_procedure(line, view(s.run_date), error_mark)))
      out.all_recorded = false;
    else
      ++out.lines_recorded;
  }

  if (hon.is_open()) (void)hon.close();
  close_answer(s);
  // The lines not read are not recorded.
  if (!out.read_to_end) out.all_recorded = false;
  return out;
}

// Read to its end, the answer is deleted; otherwise it is kept for the
// administrator, never deleted unread.
void finish_answer(const TerminalState& s, const std::string& path, bool read_to_end) {
  if (read_to_end)
    (void)platform::delete_file(path);
  else
    (void)set_aside(s.paths, path, "(a confirmation answer) could not be read to its end");
}

// The procedure codes of the lines that the confirmation sent: the work
// file, which the confirmation does not change.
std::vector<std::string> codes_sent(TerminalState& s) {
  std::vector<std::string> codes;
  KeyedFile& work = s.files.work;
  if (check_work(work, work.open(OpenMode::input)).is_ok()) {
    request_line line;
    while (check_work(work, work.read_next(record_bytes(line))).is_ok())
      codes.emplace_back(view(line.procedure_code));
    (void)check_work(work, work.close());
  }
  return codes;
}

}  // namespace

confirmed_procedure build_confirmed_procedure(const request_line& line, std::string_view run_date,
                                              std::string_view error_mark) {
  confirmed_procedure p;
  put_text(span(p.run_date), run_date);
  copy(p.beneficiary_code, line.beneficiary_code);
  copy(p.provider_code, line.provider_code);
  copy(p.procedure_code, line.procedure_code);
  copy(p.beneficiary_flag, line.beneficiary_flag);
  copy(p.central_number_1, line.central_number_1);
  copy(p.central_number_2, line.central_number_2);
  copy(p.central_number_3, line.central_number_3);
  fill(span(p.filler), ' ');
  copy(p.procedure_description, line.procedure_description);
  copy(p.beneficiary_name, line.beneficiary_name);
  put_text(span(p.error_mark), error_mark);
  return p;
}

void confirm_procedures(TerminalState& s) {
  const std::string answer =
      exchange_with_central(s, {"AUT", "ROT-NAOCONF", "Enviando confirmação para central",
                                "Aguardando confirmação da central"});

  const Recorded recorded = record_answer(s, answer, /*tell_user=*/true, "");
  finish_answer(s, answer, recorded.read_to_end);
  // Only what came back counts: a line sent that has no line of its code
  // in the answer (an empty or a short answer) was not recorded.
  bool all_recorded = recorded.all_recorded;
  for (const std::string& code : codes_sent(s))
    if (!recorded.codes_back.contains(code)) {
      all_recorded = false;
      log_line("ZQAUT", "procedure " + code + " of the confirmation has no line in its answer " +
                            answer + "; not recorded");
    }

  show_notice(s, "");
  show_message(s, all_recorded ? "Procedimento(s) registrados com sucesso"
                               : "Solicite guia manual do(s) procedimento(s) não gravados");
}

void record_left_confirmation_answers(TerminalState& s) {
  std::vector<std::string> names;
  if (platform::list_folder(s.paths.inbox_folder, &names) != 0) return;
  for (const std::string& name : names) {
    // A confirmation answer: a 4-character provider code and ".AUT".
    if (name.size() != 8 || name.compare(4, 4, ".AUT") != 0) continue;
    const std::string path = in_folder(s.paths.inbox_folder, name);
    const Recorded recorded = record_answer(s, path, /*tell_user=*/false, name.substr(0, 4));
    log_line("ZQAUT", "confirmation answer " + path + " was left in the inbox (the terminal stopped "
                          "while recording it): " + std::to_string(recorded.lines_recorded) +
                          " procedure(s) recorded at start-up");
    (void)set_aside(s.paths, path, "was recorded at start-up");
  }
}

}  // namespace zq::terminal
