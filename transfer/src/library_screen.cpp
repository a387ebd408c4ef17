#include "library_screen.h"

#include <cstdio>

#include "zq/screen/runtime.h"

namespace zq::transfer {

void write_console_error(int code) {
  std::printf("Dialog Error%05d\n", code);
  std::fflush(stdout);
}

LibraryScreen::LibraryScreen(std::string_view set_name) {
  zq::screen::clear_request(request_, kLayoutVersion, kInterfaceVersion);
  zq::screen::set_set_name(request_, set_name);
}

void LibraryScreen::send() {
  zq::screen::set_error_code(request_, 0);
  zq::screen::call(request_, &screen_data_);
  last_status_ = zq::screen::error_code(request_);
}

bool LibraryScreen::start() {
  request_.control_code[0] = 'S';
  screen_data_ = ' ';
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
  screen_data_ = 'Z';
}

}  // namespace zq::transfer
