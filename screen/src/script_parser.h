// The script of the script front-end: one line per prompt, in the order
// the program asks. A line is the procedure name, then field=value pairs
// separated by spaces:
//
//   GET-MEDICO provider_code=0012
//   GET-TIPO event=5 search_type=2 search_text="CONSULTA EM ""CASA"""
//   GET-VETOR pick=2        # the second result
//
// Field names are the data_block's; `event=C` sets the first character of
// event_code (a space when the line gives none); `pick=N` (GET-VETOR only)
// returns the result_code of entry N, from 1; `after=PATH` holds the answer
// back until the file PATH (a system or host path) exists, so that a test
// can act at the moment the program asks (at most ZQ_SCREEN_AFTER_MS,
// default 60000 ms, then the script fails). A value may be double-quoted
// to hold spaces; inside quotes "" stands for one ". "#" at the start of a
// line or after a space outside quotes starts a comment; blank lines are
// skipped. Values are converted to Windows-1252 and must fit their field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "procedures.h"

namespace zq::screen {

struct ScriptField {
  std::string name;
  std::string value;  // Windows-1252, as written
};

struct ScriptLine {
  int line_number = 0;  // in the file, from 1
  Procedure procedure = Procedure::get_medico;
  std::vector<ScriptField> fields;  // in the order written
  std::optional<char> event;
  std::optional<int> pick;
  std::string after;  // a file that must exist before the answer ("" none)
};

struct Script {
  std::vector<ScriptLine> lines;
  std::string error;  // empty when the whole text was good
  int error_line = 0;
};

Script parse_script(std::string_view utf8_text);

}  // namespace zq::screen
