// A downloaded table text imported into its keyed file, then read back in
// every key's order. The first byte picks the table.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_drive.h"
#include "import_table.h"
#include "zq/drive_path.h"
#include "zq/folder_join.h"
#include "zq/keyed_file.h"
#include "zq/settings.h"
#include "table_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zq::fuzz::drive();
  const zq::PathSettings paths;
  // The modulo turns any first byte into a valid table index; an empty input takes table 0.
  const std::size_t which = size ? data[0] % zq::transfer::kTableCount : 0;
  const zq::transfer::ReferenceTable& table = zq::transfer::kTables[which];
  const std::string text = zq::in_folder(paths.download_folder, table.text_name);
  // The byte that picked the table is not part of the text, so an input of one byte or none
  // imports an empty file.
  zq::fuzz::write_bytes(zq::host_path(text), size ? data + 1 : data, size ? size - 1 : 0);
  (void)zq::transfer::import_table(paths, table);

  zq::KeyedFile file(zq::in_folder(paths.tables_folder, table.keyed_name), *table.layout);
  // The import's result is ignored above, so this open decides whether there is a keyed file to
  // read back.
  if (file.open(zq::OpenMode::input).is_ok()) {
    std::vector<char> record(table.layout->record_length, ' ');
    for (int key = 0; key < table.layout->key_count; ++key) {
      if (!file.start(key, zq::Position::greater_or_equal, record).is_ok()) continue;
      while (file.read_next(record).is_ok()) {
      }
    }
    (void)file.close();
  }
  return 0;
}
