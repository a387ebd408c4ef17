/*
 * Gives the working fields their starting values, at construction and again when start_up calls
 * initialise; paths and files are not reset.
 */
#include "terminal_state.h"

#include <utility>

#include "zq/field.h"

namespace zq::terminal {

// The parameter is moved from first, so files must be built from the member.
TerminalState::TerminalState(PathSettings path_settings)
    : paths(std::move(path_settings)), files(paths) {
  initialise();
}

void TerminalState::initialise() {
  screen::initialise(block);
  fill(span(settings_copy.last_update_date), '0');
  fill(span(settings_copy.provider_codes), '0');
  fill(span(settings_copy.reserved), '0');
  fill(record_bytes(beneficiary), '0');
  fill(span(run_date), '0');
  fill(span(operation_code), ' ');
  fill(span(file_name), ' ');
  wait_counter[0] = '0';
  any_authorized_flag[0] = '0';
  library_return_code = 0;
  module_return_code = 0;
  exchange_file_name.clear();
}

}  // namespace zq::terminal
