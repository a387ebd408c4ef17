/*
 * Keeps one request and one data block for a whole library call and sends them to the screen
 * runtime for each step. Between sends only the control code, the procedure and the block's text
 * change. start comes first, and run is for use only once it has succeeded.
 */
#include "library_screen.h"

#include <cstdio>

#include "zq/field.h"
#include "zq/screen/runtime.h"
#include "zq/text_code.h"

namespace zq::transfer {

void write_console_error(int code) {
  std::printf("Dialog Error%05d\n", code);
  std::fflush(stdout);
}

LibraryScreen::LibraryScreen(std::string_view set_name) {
  zq::screen::clear_request(request_, kLayoutVersion, kInterfaceVersion);
  zq::screen::set_set_name(request_, set_name);
  block_.screen_data[0] = ' ';
  fill(span(block_.progress_text), ' ');
}

void LibraryScreen::set_progress(std::string_view utf8_text) {
  fill(span(block_.progress_text), ' ');
  put_text(span(block_.progress_text), to_cp1252(utf8_text));
}

void LibraryScreen::send() {
  // Cleared before the call, so that last_status_ tells of this request and not of an earlier one.
  zq::screen::set_error_code(request_, 0);
  zq::screen::call(request_, block_.screen_data);
  last_status_ = zq::screen::error_code(request_);
}

bool LibraryScreen::start() {
  request_.control_code[0] = 'S';
  block_.screen_data[0] = ' ';
  send();
  if (last_status_ == 0) return true;
  write_console_error(last_status_);
  return false;
}

void LibraryScreen::run(std::string_view procedure) {
  request_.control_code[0] = 'C';
  zq::screen::set_procedure(request_, procedure);
  send();
  if (last_status_ == 0) return;
  write_console_error(last_status_);
  block_.screen_data[0] = 'Z';
}

}  // namespace zq::transfer
