// The common file-error report and the system log.
//
// log_line() appends one line (time, process id, source, text) to the log
// "ZQ.LOG" in the PRG folder (see settings.h). report_file_error() is the
// common file-error report: given a file and its serious status it logs one
// line naming the file, its host path, the status and what it means, writes
// the same line to standard error unless a full-screen text UI owns the
// terminal, and returns; the caller goes on with its next step.
#pragma once

#include <string_view>

#include "zq/file_status.h"

namespace zq {

// The PRG folder in which the log lies (default "C:\ZQ\PRG\"); set once by
// each program from its settings.
void set_log_folder(std::string_view prg_folder);

// The text UI sets this while it owns the terminal, so that report lines do
// not garble the screen (they still go to the log, and to standard error
// when that is not the terminal).
void set_screen_owns_terminal(bool owns);

void log_line(std::string_view source, std::string_view text);

void report_file_error(std::string_view file_name, std::string_view system_path,
                       FileStatus status);

}  // namespace zq
