// Whether the answer found in the inbox answers the exchange under way.
//
// An answer can be another one's: an answer left on the server for an
// earlier request of the same provider (the operator ended the program
// during a wait, a remove on the server was cut), or one that carries
// another provider's or beneficiary's lines. The terminal would show it,
// and its confirmation would record it in HON.DTA. An answer is this
// exchange's only when
// - every line carries the provider_code the user identified, the
//   beneficiary_code of the request and a procedure_code that was
//   requested (two lines for one code are allowed; the first is shown);
// - it is not identical to the last answer of this provider and kind that
//   the terminal took in (an answer fetched again because the remove on
//   the server did not happen). An empty answer is never taken as such a
//   copy: it carries nothing to show or record.
// The request is what the work file holds: the request lines while an
// authorization waits, the authorization answer while a confirmation
// waits. A record of the last answer taken in, per provider and kind, is
// kept in the PRG folder ("TAKEN.0012.REQ": a digest of its lines).
#pragma once

#include <string>
#include <string_view>

#include "terminal_state.h"

namespace zq::terminal {

enum class AnswerFit {
  this_request,
  other_provider,
  other_beneficiary,
  code_not_requested,
  already_taken,
};

struct AnswerCheck {
  AnswerFit fit = AnswerFit::this_request;
  std::string why;     // for the log: which line and what it carries
  std::string digest;  // of the answer's lines, for remember_taken
};

// Looks at the answer at `path` against the work file. Opens and closes
// both; reports nothing. An answer that cannot be opened is taken as this
// exchange's (reading it then reports the failure).
AnswerCheck check_answer(const TerminalState& s, std::string_view extension, const std::string& path);

// Records `digest` as the last answer of this provider and kind taken in.
void remember_taken(const TerminalState& s, std::string_view extension, const std::string& digest);

}  // namespace zq::terminal
