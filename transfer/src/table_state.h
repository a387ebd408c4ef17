// The installed stamps of the reference tables and the rule that picks the
// tables to fetch.
//
// The state file (state_file, "C:\ZQ\PRG\SFTP.DTA") is a relative file of
// 24-character records; record 1 is a table_stamps record. A new state file
// gets 24 zero digits, so that every table counts as not installed; a state
// file without record 1 is read the same way, and save_state then writes
// record 1.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "zq/keyed_layout.h"
#include "zq/records.h"
#include "zq/settings.h"

namespace zq::transfer {

// The four tables in the order in which they are fetched and imported.
struct ReferenceTable {
  std::string_view text_name;   // in download_folder and remote AT/
  std::string_view keyed_name;  // in tables_folder
  const KeyedLayout* layout;
  int stamp;                    // 0 cad_stamp, 1 amb_stamp, 2 tus_stamp, -1 none
};
inline constexpr std::size_t kTableCount = 4;
inline constexpr std::array<ReferenceTable, kTableCount> kTables = {{
    {"CAD.TXT", "BEN.DTA", &layouts::beneficiaries, 0},
    {"AMB.TXT", "AMB.DTA", &layouts::amb, 1},
    {"TUS.TXT", "TUS.DTA", &layouts::tuss, 2},
    {"TXA.TXT", "TXA.DTA", &layouts::tuss_amb_links, -1},
}};

inline constexpr std::size_t kStampWidth = 8;

// Stamp `index` (0..2) of a record, 8 characters.
std::string_view stamp_of(const table_stamps& stamps, int index);
void set_stamp(table_stamps& stamps, int index, std::string_view value);
table_stamps zero_stamps();

// A server stamp is newer when it is 8 digits and greater than the
// installed one, comparing character codes from the left.
bool is_newer(std::string_view server, std::string_view installed);
// Which tables the fetch rule selects, in table order: CAD when cad_stamp
// is newer, AMB when amb_stamp is, TUS when tus_stamp is, TXA when amb_stamp
// or tus_stamp is.
std::array<bool, kTableCount> select_tables(const table_stamps& server,
                                            const table_stamps& installed);

// Reads record 1 of the state file, creating the file with 24 zeros when it
// does not exist. Serious statuses go to the common file-error report; the
// stamps are then zeros.
table_stamps load_state(const PathSettings& paths);
// Rewrites record 1 (writes it when the file has none).
void save_state(const PathSettings& paths, const table_stamps& installed);

}  // namespace zq::transfer
