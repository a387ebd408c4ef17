// The web front-end's prompts: what the page needs to show each one
// (texts in UTF-8, the keys of the text UI's key lines) and the check
// that takes the page's answer into the data block, in the contract's
// forms, or refuses it with a reason. The page does the typing and the
// keys; nothing it sends reaches the block unchecked.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "procedures.h"
#include "web_server.h"
#include "web_state.h"
#include "zq/screen/data_block.h"

namespace zq::screen::web {

struct Prompt {
  nlohmann::json shown;  // the prompt's part of the view
  Server::Check check;   // runs while the program waits; fills `block`
};

// The prompt of `procedure` (a prompt procedure of the terminal's set).
// `state` and `block` must outlive the wait for the answer.
Prompt make_prompt(Procedure procedure, WebState& state, data_block& block);

// The texts and key lines the page shows outside any prompt.
nlohmann::json page_texts();

}  // namespace zq::screen::web
