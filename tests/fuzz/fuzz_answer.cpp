// An answer from the central, as the terminal takes it in: read line by
// line from the inbox into the work file (first line of a code wins), and
// each stored line turned into its result grid line.
#include <cstdint>
#include <cstring>
#include <string>

#include "answer_check.h"
#include "exchange_files.h"
#include "fuzz_drive.h"
#include "round_trip.h"
#include "terminal_state.h"
#include "zq/drive_path.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zq::fuzz::drive();
  zq::terminal::TerminalState s{zq::PathSettings{}};
  std::memcpy(s.block.provider_code, "0012", 4);
  const std::string answer =
      zq::terminal::exchange_file_name(s.paths, zq::terminal::Box::inbox, "0012", "REQ");
  zq::fuzz::write_bytes(zq::host_path(answer), data, size);
  if (!zq::terminal::answer_is_in(s, "REQ")) return 0;

  zq::KeyedFile work(s.paths.work_file_path, zq::layouts::work_file);
  if (!work.open(zq::OpenMode::output).is_ok()) return 0;
  if (zq::terminal::open_answer(s, answer)) {
    (void)zq::terminal::check_answer(s, "REQ", answer);
    zq::request_line line;
    while (zq::terminal::read_answer_line(s, line).is_ok()) {
      (void)zq::terminal::is_blank_status(line);
      (void)work.write({reinterpret_cast<const char*>(&line), sizeof line});
    }
    zq::terminal::close_answer(s);
  }
  (void)work.close();
  if (work.open(zq::OpenMode::input).is_ok()) {
    zq::request_line line;
    while (work.read_next({reinterpret_cast<char*>(&line), sizeof line}).is_ok()) {
      const std::string grid_line = zq::terminal::result_grid_line(line);
      if (grid_line.size() > 80) __builtin_trap();
    }
    (void)work.close();
  }
  return 0;
}
