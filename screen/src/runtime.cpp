/*
 * Serves a program's screen requests against a stack of sets: call picks start or run by the
 * control code and writes the outcome back into the request. A start loads the set, obtains the
 * front-end and pushes the set. A run looks the procedure up in the table of the top set, so the
 * same name can be known or unknown depending on what is in front. Stack and front-end are shared
 * by the whole process.
 */
#include "zq/screen/runtime.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "front_end.h"
#include "runtime_state.h"
#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/screen/error_codes.h"

namespace zq::screen {
namespace {

struct Runtime {
  std::vector<SetDefinition> stack;  // back() is the set in front
  std::unique_ptr<FrontEnd> front_end;
  std::uint16_t front_end_error = 0;  // why there is none, once tried
};

Runtime& runtime() {
  static Runtime* instance = new Runtime;  // never destroyed: used up to the process's end
  return *instance;
}

// Makes the front-end at the first need and remembers a failure as well: later calls return the
// same error without reading ZQ_SCREEN again.
FrontEnd* front_end(std::uint16_t& error) {
  Runtime& rt = runtime();
  if (!rt.front_end && rt.front_end_error == 0) {
    rt.front_end = make_front_end(rt.front_end_error);
    // A factory may return nullptr without a code; without this line the caller would report 0, a
    // success.
    if (!rt.front_end && rt.front_end_error == 0) rt.front_end_error = kFrontEndFailure;
  }
  error = rt.front_end_error;
  return rt.front_end.get();
}

std::uint16_t start(const screen_request& request, bool over_current) {
  SetDefinition set;
  if (const auto code = load_set(zq::view(request.set_name), set)) return code;
  std::uint16_t error = 0;
  FrontEnd* fe = front_end(error);
  if (!fe) return error;
  Runtime& rt = runtime();
  // Cleared only after the set and the front-end are there, so a failure in either leaves the
  // earlier sets in place.
  if (!over_current) rt.stack.clear();
  rt.stack.push_back(std::move(set));
  if (const auto code = fe->set_started(rt.stack.back())) {
    // The refused set must not stay in front, or the next run would go to it.
    rt.stack.pop_back();
    return code;
  }
  return 0;
}

std::uint16_t run(const screen_request& request, char* data) {
  Runtime& rt = runtime();
  if (rt.stack.empty()) return kNoSetStarted;
  const SetDefinition& top = rt.stack.back();
  const std::string_view name = zq::trim_right(zq::view(request.procedure_name));
  const auto procedure = find_procedure(top.table, name);
  if (!procedure) {
    zq::log_line("screen", "set " + top.base_name + " has no procedure \"" + std::string(name) + "\"");
    return kUnknownProcedure;
  }
  std::uint16_t error = 0;
  FrontEnd* fe = front_end(error);
  if (!fe) return error;
  if (const auto code = fe->run(top, *procedure, data)) return code;
  if (*procedure == Procedure::termina) {
    // A copy, because pop_back destroys the element that set_ended still has to be told about.
    const SetDefinition ended = rt.stack.back();
    rt.stack.pop_back();
    fe->set_ended(ended, rt.stack.empty() ? nullptr : &rt.stack.back());
  }
  return 0;
}

}  // namespace

void call(screen_request& request, char* data) {
  std::uint16_t code = 0;
  switch (request.control_code[0]) {
    case 'N': code = start(request, false); break;
    case 'S': code = start(request, true); break;
    case 'C': code = run(request, data); break;
    default: code = kBadControlCode; break;
  }
  // Written on success too, so a 0 replaces the error of an earlier request.
  set_error_code(request, code);
}

namespace detail {
void reset_runtime() {
  Runtime& rt = runtime();
  rt.stack.clear();
  rt.front_end.reset();
  rt.front_end_error = 0;
}
}  // namespace detail

}  // namespace zq::screen
