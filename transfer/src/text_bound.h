// What one table text may cost before it is imported. A text larger than
// its table's limit ([limits] of the installation file; 1 GiB for CAD.TXT,
// 64 MiB for each other text by default), one whose keyed file would not
// fit in the free space of tables_folder once built, or anything other
// than a regular file standing as the text, is refused: the text is
// deleted (so that it does not hold the space until the next update) and a
// log line says why. The import then finds no text, so the installed
// keyed file stays and its stamp is not recorded.
#pragma once

#include <cstdint>

#include "table_state.h"
#include "zq/settings.h"

namespace zq::transfer {

// The limit that applies to `table`'s text.
std::uint64_t text_limit(const TextLimits& limits, const ReferenceTable& table);

// A generous estimate of the size of `table`'s keyed file built from a text
// of `text_bytes`: the record, its keys in the table and in their indexes,
// and SQLite's own cost of a row, for each line of full length.
std::uint64_t built_size_estimate(const ReferenceTable& table, std::uint64_t text_bytes);

// True when the text is absent or may be imported; false when it was
// refused (and deleted).
bool text_within_bounds(const Settings& settings, const ReferenceTable& table);

}  // namespace zq::transfer
