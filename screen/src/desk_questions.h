// The questions that guard work from a reflex, for every interactive
// front-end: closing a list that holds lines, leaving the program. Each
// loses work when answered yes, so "Não" is its default (Enter keeps the
// work; only an explicit yes loses it).
#pragma once

#include <string>
#include <vector>

namespace zq::screen::desk {

struct Question {
  std::string title;               // UTF-8
  std::vector<std::string> lines;  // UTF-8
  std::string yes;                 // the label of the answer that loses work
  bool default_yes = false;        // always false for these
};

// Esc (or the cancel control) on the grid: asked only when the list has
// lines; with none the list closes at once.
bool closing_list_asks(int lines);
Question close_list_question(int lines);

// Leaving the program (F10 or Esc at the provider prompt, Ctrl-C anywhere);
// `lines` is the list on screen (0: none), which leaving discards.
Question leave_question(int lines);

}  // namespace zq::screen::desk
