#include "confirmation.h"

#include <string>

#include "exchange_files.h"
#include "exchange_wait.h"
#include "show_screen.h"
#include "zq/error_report.h"
#include "zq/field.h"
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

// Reads the confirmation answer into HON.DTA. wait_counter ends as the
// error flag: "1" when a line came back with "ERRO SISTEMA CENTRAL" or a
// procedure could not be recorded.
void record_answer(TerminalState& s) {
  const bool answer_open = open_answer(s);
  KeyedFile& hon = s.files.confirmed;
  const FileStatus opened = hon.open(OpenMode::input_output);
  if (!opened.is_ok()) report_file_error(kConfirmedFileName, hon.path(), opened);
  s.wait_counter[0] = '0';

  bool read_to_end = answer_open;
  request_line line;
  while (answer_open) {
    const FileStatus st = read_answer_line(s, line);
    if (st.is_end()) break;
    if (!st.is_ok()) {
      read_to_end = false;
      break;
    }
    std::string_view error_mark = "     ";
    if (view(line.line_status) == kCentralError) {
      s.wait_counter[0] = '1';
      show_message(s, "Erro ao gravar procedimento: " + std::string(view(line.procedure_code)));
      fill(span(line.line_status), ' ');
      error_mark = "ERRO ";
    }
    if (!is_blank_status(line)) continue;
    if (!opened.is_ok() || !record(hon, build_confirmed_procedure(line, view(s.run_date), error_mark)))
      s.wait_counter[0] = '1';
  }

  if (hon.is_open()) (void)hon.close();
  close_answer(s);
  if (read_to_end) {
    (void)platform::delete_file(s.local_path);
  } else {
    // The lines not read are not recorded; the answer stays for the
    // administrator.
    s.wait_counter[0] = '1';
    log_line("ZQAUT", "confirmation answer " + s.local_path +
                          " could not be read to its end; left in the inbox");
  }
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
  exchange_with_central(s, {"AUT", "ROT-NAOCONF", "Enviando confirmação para central",
                            "Aguardando confirmação da central"});

  record_answer(s);

  show_notice(s, "");
  show_message(s, s.wait_counter[0] == '0' ? "Procedimento(s) registrados com sucesso"
                                           : "Solicite guia manual do(s) procedimento(s) não gravados");
}

}  // namespace zq::terminal
