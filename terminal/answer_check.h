// Whether the answer found in the inbox can be the answer to the exchange
// under way.
//
// A fetch whose remove on the server was cut leaves the answer there, and
// the next exchange of the same provider would fetch it and take it for its
// own: the user would see, and could confirm, another beneficiary's
// procedures. The central echoes each line's procedure and beneficiary
// code, so an answer belongs to another request when one of its lines has
// an all-digit beneficiary code other than the work file's, or when none of
// its all-digit procedure codes is in the work file. Codes that are not
// digits say nothing either way (a damaged answer is still this exchange's
// answer and is shown as it stands); an empty answer or one that cannot be
// read is taken as it is.
#pragma once

#include "terminal_state.h"

namespace zq::terminal {

// Looks at the file named by exchange_file_name against the work file
// (which holds the request, or the authorization answer while a
// confirmation waits). Opens and closes both; reports nothing.
bool answer_matches_request(TerminalState& s);

}  // namespace zq::terminal
