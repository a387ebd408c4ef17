// The screen runtime: the one entry through which a program runs its
// screen set. Both the terminal and the transfer library call it in one
// process; the runtime keeps a stack of started sets.
//
// call() carries out one request:
// - control_code "N": start the set named in set_name (its definition file
//   is that name plus ".SET", drive mapping applied) as the only set;
// - "S": start that set over the current one, which stays loaded under it;
// - "C": run procedure_name in the set on top. "TERMINA" in a set started
//   with "S" ends that set and hands the screen back to the one underneath.
// `data` is the set's data block: a zq::screen::data_block for the
// terminal's set, a zq::screen::library_block (screen_data and a progress
// line) for the library's own.
// screen_error_code is 0 when the request was carried out; the codes are
// listed in error_codes.h and docs/screen.md.
#pragma once

#include "zq/screen/screen_request.h"

namespace zq::screen {

void call(screen_request& request, char* data);

}  // namespace zq::screen
