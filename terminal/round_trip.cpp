#include "round_trip.h"

#include "answer_aside.h"
#include "confirmation.h"
#include "exchange_files.h"
#include "exchange_wait.h"
#include "show_screen.h"
#include "zq/field.h"
#include "zq/platform.h"

namespace zq::terminal {
namespace {

// The work file emptied and refilled with the answer lines; the first line
// of a code wins. any_authorized_flag is set by every blank status, also
// on a line that is then refused as a duplicate. The answer is deleted once
// it was read to its end; otherwise it is set aside, never deleted unread.
void take_answer_in(TerminalState& s, const std::string& answer) {
  const bool answer_open = open_answer(s, answer);
  KeyedFile& work = s.files.work;
  if (check_work(work, work.open(OpenMode::output)).is_ok()) (void)check_work(work, work.close());
  (void)check_work(work, work.open(OpenMode::input_output));
  s.any_authorized_flag[0] = '0';
  request_line line;
  FileStatus read = FileStatus::end_of_file();
  while (answer_open && (read = read_answer_line(s, line)).is_ok()) {
    if (is_blank_status(line)) s.any_authorized_flag[0] = '1';
    (void)check_work(work, work.write(record_bytes(line)));  // "22": the first line stays
  }
  if (work.is_open()) (void)check_work(work, work.close());
  close_answer(s);
  if (answer_open && read.is_end())
    (void)platform::delete_file(answer);
  else
    (void)set_aside(s.paths, answer, "could not be read to its end");
}

void show_result(TerminalState& s) {
  for (screen::grid_entry& entry : s.block.grid) {
    fill(span(entry.grid_code), '0');
    fill(span(entry.grid_line), ' ');
  }
  put_text(span(s.block.grid_count), "000");
  fill(span(s.block.focus_code), '0');
  fill(span(s.block.focus_description), ' ');

  KeyedFile& work = s.files.work;
  int count = 0;
  if (check_work(work, work.open(OpenMode::input)).is_ok()) {
    request_line line;
    while (count < screen::kListEntries && check_work(work, work.read_next(record_bytes(line))).is_ok()) {
      screen::grid_entry& entry = s.block.grid[count++];
      copy(entry.grid_code, line.procedure_code);
      put_text(span(entry.grid_line), result_grid_line(line));
    }
    (void)check_work(work, work.close());
  }
  put_digits(span(s.block.grid_count), static_cast<unsigned>(count));
  show_screen(s, "PUT-MATRIZ");

  if (s.any_authorized_flag[0] == '0') {
    show_message(s, "Nenhum procedimento foi autorizado");
    set_event(s, 'X');
  } else {
    show_screen(s, "ROT-CONFIRMA");
  }
}

}  // namespace

std::string result_grid_line(const request_line& line) {
  const std::string code_and_description =
      std::string(view(line.procedure_code)) + ' ' + std::string(view(line.procedure_description));
  if (is_blank_status(line)) return "AUTORIZADO " + code_and_description;
  return (std::string(reason_text(view(line.line_status))) + ' ' + code_and_description).substr(0, 80);
}

void authorization_round_trip(TerminalState& s) {
  const std::string answer =
      exchange_with_central(s, {"REQ", "ROT-NAOAUTO", "Enviando solicitação de autorização para central",
                                "Aguardando autorização da central"});

  take_answer_in(s, answer);
  show_notice(s, "ANÁLISE CONCLUÍDA - RESULTADO");
  show_screen(s, "PUT-CANCELA");

  show_result(s);
  if (event(s) != 'X') confirm_procedures(s);
}

}  // namespace zq::terminal
