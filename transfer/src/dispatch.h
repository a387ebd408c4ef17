// One call of the library's entry: the library's screen set started over
// the caller's, one operation chosen by the first character of
// operation_code, the set ended with "TERMINA".
#pragma once

namespace zq::transfer {

// operation_code: 1 character, in and out; file_name: 12 characters.
// Returns the screen runtime's status of the last request.
int call_library(char* operation_code, const char* file_name);

}  // namespace zq::transfer
