// The stamp file's first line read as a table_stamps record and put
// through the fetch rule against installed stamps taken from the input.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_drive.h"
#include "table_state.h"
#include "zq/drive_path.h"
#include "zq/line_file.h"
#include "zq/records.h"
#include "zq/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zq::fuzz::drive();
  const zq::PathSettings paths;
  zq::table_stamps installed = zq::transfer::zero_stamps();
  if (size >= sizeof installed) {
    std::memcpy(&installed, data, sizeof installed);
    data += sizeof installed;
    size -= sizeof installed;
  }
  zq::fuzz::write_bytes(zq::host_path(paths.stamp_file), data, size);
  zq::LineReader reader(paths.stamp_file, sizeof(zq::table_stamps));
  if (!reader.open().is_ok()) return 0;
  zq::table_stamps server;
  if (reader.read({reinterpret_cast<char*>(&server), sizeof server}).is_ok()) {
    const auto selected = zq::transfer::select_tables(server, installed);
    // TXA.TXT is fetched exactly when AMB or TUSS is.
    if (selected[3] != (selected[1] || selected[2])) __builtin_trap();
  }
  (void)reader.close();
  return 0;
}
