/*
 * Runs the screen set through one request and one data block, both kept in TerminalState. The set
 * must be started before any procedure or message is shown, since later calls reuse the request
 * prepared there.
 */
#include "show_screen.h"

#include <cstdio>

#include "zq/field.h"
#include "zq/screen/runtime.h"
#include "zq/text_code.h"

namespace zq::terminal {

void write_dialog_error(unsigned code) {
  // The remainder keeps the number to five digits: 3 prints as 00003, 123456 as 23456.
  std::printf("Dialog Error%05u\n", code % 100000);
  std::fflush(stdout);
}

bool start_screen_set(TerminalState& s) {
  screen::clear_request(s.request, 4, 2);
  s.request.control_code[0] = 'N';
  screen::set_set_name(s.request, s.paths.terminal_screen_set);
  screen::call(s.request, reinterpret_cast<char*>(&s.block));
  const unsigned code = screen::error_code(s.request);
  if (code == 0) return true;
  write_dialog_error(code);
  return false;
}

void show_screen(TerminalState& s, std::string_view procedure) {
  screen::set_procedure(s.request, procedure);
  s.request.control_code[0] = 'C';
  screen::call(s.request, reinterpret_cast<char*>(&s.block));
  const unsigned code = screen::error_code(s.request);
  if (code != 0) {
    write_dialog_error(code);
    set_event(s, 'Z');
  }
}

void show_message(TerminalState& s, std::string_view utf8_text) {
  // Converted before it is stored, so an accented letter such as "é" takes one byte of the field,
  // not two.
  put_text(span(s.block.message_text), to_cp1252(utf8_text));
  show_screen(s, "MENSAGEM");
}

void show_notice(TerminalState& s, std::string_view utf8_text) {
  put_text(span(s.block.notice_text), to_cp1252(utf8_text));
  show_screen(s, "PUT-AVISO");
}

}  // namespace zq::terminal
