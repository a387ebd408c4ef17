// A front-end shows the screen sets: the text UI or the script player.
// The runtime owns the stack of started sets and hands each request to the
// one front-end of the process, chosen by ZQ_SCREEN ("tui", the default,
// "web" or "script:FILE").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "procedures.h"
#include "set_definition.h"

namespace zq::screen {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // A set was started ("N" or "S") and is now on top. Returns 0 or an
  // error code (kFrontEndFailure).
  virtual std::uint16_t set_started(const SetDefinition& set) = 0;
  // Runs one procedure of `set` (the set on top). `data` is a data_block
  // for a set with the terminal's table, a library_block for the transfer
  // library's. Returns 0 or an error code.
  virtual std::uint16_t run(const SetDefinition& set, Procedure procedure, char* data) = 0;
  // The set on top ended ("TERMINA"); `back` is the set in front again, or
  // nullptr when none is left.
  virtual void set_ended(const SetDefinition& ended, const SetDefinition* back) = 0;
};

// The front-end that ZQ_SCREEN names; nullptr with `error` set when it
// names none or cannot be made (the reason is logged).
std::unique_ptr<FrontEnd> make_front_end(std::uint16_t& error);

std::unique_ptr<FrontEnd> make_script_front_end(const std::string& script_path);
// The text UI takes the terminal at the first start; a start fails with
// kFrontEndFailure when standard input and output are no usable terminal.
std::unique_ptr<FrontEnd> make_tui_front_end();
// The browser window (web_front_end.cpp): the page is served from the
// first start on, for the whole run.
std::unique_ptr<FrontEnd> make_web_front_end();

}  // namespace zq::screen
