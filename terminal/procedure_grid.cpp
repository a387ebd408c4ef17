/*
 * Runs one beneficiary's procedure list, with the work file as the list and the grid as a picture
 * of it. Each pass of the loop rebuilds the grid from the work file, runs the prompt and acts on
 * the event left by the screen, so a removed line disappears on the next pass. The files must be
 * open on entry, and both ways out close them.
 */
#include "procedure_grid.h"

#include <string>

#include "code_search.h"
#include "identification.h"
#include "round_trip.h"
#include "show_screen.h"
#include "zq/field.h"

namespace zq::terminal {

void close_procedure_files(TerminalState& s) {
  // A file that is not open is skipped, so a second call does no harm.
  if (s.files.work.is_open()) (void)check_work(s.files.work, s.files.work.close());
  for (KeyedFile* f : {&s.files.amb, &s.files.tuss, &s.files.links})
    if (f->is_open()) (void)f->close();
}

void refresh_grid(TerminalState& s) {
  for (screen::result_entry& entry : s.block.result_list) {
    fill(span(entry.result_code), '0');
    fill(span(entry.result_line), ' ');
  }
  for (screen::grid_entry& entry : s.block.grid) {
    fill(span(entry.grid_code), '0');
    fill(span(entry.grid_line), ' ');
  }
  put_text(span(s.block.grid_count), "000");

  KeyedFile& work = s.files.work;
  request_line line;
  // The start key is a code of zeros, and reading begins above it, so a line coded "00000000" is
  // not shown.
  fill(record_bytes(line), ' ');
  fill(span(line.procedure_code), '0');
  int count = 0;
  if (check_work(work, work.start(0, Position::greater, record_bytes(line))).is_ok()) {
    // Any status but success ends the reading: end of file, or a failure
    // that has been reported and would only repeat.
    while (check_work(work, work.read_next(record_bytes(line))).is_ok() &&
           count < screen::kListEntries) {
      // The read comes before the count test: with 100 entries filled, one more line is read and
      // dropped, and the index stays at 99 or below.
      screen::grid_entry& entry = s.block.grid[count++];
      copy(entry.grid_code, line.procedure_code);
      const std::string shown = std::string(view(line.procedure_code)) + "  " +
                                std::string(view(line.procedure_description));
      put_text(span(entry.grid_line), shown);
    }
  }
  put_digits(span(s.block.grid_count), static_cast<unsigned>(count));
  show_screen(s, count > 0 ? "ROT-AUTORIZA" : "ROT-NAOAUTO");
  show_screen(s, "PUT-MATRIZ");
}

void remove_line(TerminalState& s) {
  amb_record procedure;
  if (!ask_about_procedure(s, view(s.block.selected_grid_code), "ROT-EXC", procedure)) return;

  KeyedFile& work = s.files.work;
  request_line line;
  fill(record_bytes(line), ' ');
  copy(line.procedure_code, s.block.selected_grid_code);
  // A code in no line fails this read, which ends the removal quietly.
  if (!check_work(work, work.read(0, record_bytes(line))).is_ok()) return;
  (void)check_work(work, work.remove(record_bytes(line)));
}

void procedure_list_loop(TerminalState& s) {
  for (;;) {
    show_screen(s, "PUT-CANCELA");
    show_notice(s, "");
    show_screen(s, "ROT-NAOAUTO");
    show_screen(s, "ROT-NAOCONF");
    refresh_grid(s);
    show_screen(s, "GET-TIPO");
    switch (event(s)) {
      case 'X':
        close_procedure_files(s);
        return;
      case 'A':
        close_procedure_files(s);
        authorization_round_trip(s);
        // "X" means no confirmation ran, so the list is taken up again; the round trip has by then
        // refilled the work file from the answer.
        if (event(s) != 'X') return;
        open_procedure_files(s);  // the same list goes on, not emptied
        break;
      case '5':
        search_and_add(s);
        break;
      default:
        remove_line(s);
        break;
    }
  }
}

}  // namespace zq::terminal
