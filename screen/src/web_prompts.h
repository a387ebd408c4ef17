// The web front-end's prompts: what the page needs to show each one
// (texts in UTF-8, the keys of the text UI's key lines) and the check
// that takes the page's answer into the data block, in the contract's
// forms, or refuses it with a reason. The page does the typing and the
// keys; nothing it sends reaches the block unchecked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desk_questions.h"
#include "procedures.h"
#include "web_server.h"
#include "web_state.h"
#include "zq/screen/data_block.h"

namespace zq::screen::web {

struct Prompt {
  nlohmann::json shown;  // the prompt's part of the view
  Server::Check check;   // runs while the program waits; fills `block`
  // Set by the check when the page asked for something of the front-end's
  // own instead of answering ("day": the day's view, "save": save the
  // receipt); the prompt is asked again after it.
  std::shared_ptr<std::string> aside = std::make_shared<std::string>();
};

// The prompt of `procedure` (a prompt procedure of the terminal's set).
// `state` and `block` must outlive the wait for the answer.
Prompt make_prompt(Procedure procedure, WebState& state, data_block& block);

// A box of the front-end's own, closed with Enter or Esc: a message
// ("Mensagem"), or lines of text to read (the day's view, a receipt, which
// can also be saved).
Prompt message_box(const std::string& title, const std::string& text);
Prompt text_view(const std::string& title, const std::vector<std::string>& lines, const desk::Receipt* receipt,
                 const std::string& said);

// The texts the page shows outside any prompt.
nlohmann::json page_texts();

}  // namespace zq::screen::web
