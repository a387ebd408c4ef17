// update_tables, operation code "4": fetch the server's stamp file, fetch
// the tables whose stamps are newer than the installed ones, import every
// table text present and save the installed stamps.
//
// The waits are the library set's "CONTA-TEMPO": once for the stamp file,
// twice for the tables; after each, while the client started for them
// still runs, the update waits for it (client_wait.h), so that a table
// that outlasts the pauses on a slow line is imported on the day. The
// answer is that of the last client start.
#pragma once

#include "client_run.h"
#include "library_screen.h"
#include "zq/settings.h"

namespace zq::transfer {

Reply update_tables(const Settings& settings, LibraryScreen& screen);

}  // namespace zq::transfer
