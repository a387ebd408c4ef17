// import_table: one downloaded table text into its keyed file.
//
// The text (download_folder + text name) is read line by line, each line a
// record as it stands (shorter lines padded with spaces), and written into
// a new keyed file built beside the old one; the first line of a prime key
// stays, later ones are left out. Only when the whole text was read and the
// new file is in place is the text deleted and the table reported as
// imported. A read that fails part-way, or a keyed file that cannot be
// built (no space, no permission), leaves the old keyed file and the text
// as they were and reports the table as not imported, so that its stamp is
// not recorded and the next update tries again. A crash or kill at any
// moment leaves the previous keyed file whole (the new one is renamed into
// place at the end).
#pragma once

#include "table_state.h"
#include "zq/settings.h"

namespace zq::transfer {

// True when the text was present and has been imported.
bool import_table(const PathSettings& paths, const ReferenceTable& table);

}  // namespace zq::transfer
