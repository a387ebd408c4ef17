// Re-installation: the administrator's key at the provider prompt (event
// "I") shows the installation form again with the providers in use, and
// what it returns replaces them.
#pragma once

#include "terminal_state.h"

namespace zq::terminal {

// Runs "INI-TELA" and "FIM-TELA" with install_provider_codes holding the
// providers of this run's copy, then rewrites record 1 of the settings file
// with the codes returned (the date the file holds stays) and takes them
// into the copy, so that they count at once. A record 1 that cannot be read
// is written anew with the copy's date.
void reinstall(TerminalState& s);

}  // namespace zq::terminal
