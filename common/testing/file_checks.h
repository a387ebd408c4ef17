// Checks of the file layer's outcomes for tests: a status as its code, the
// records of a keyed file.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "zq/file_status.h"
#include "zq/keyed_file.h"

namespace zq::test {

// The status as a string, for readable test failures.
inline std::string code(FileStatus s) { return std::string(s.code()); }

// Every record of a keyed file in prime-key order (none when it does not
// open for input).
inline std::vector<std::string> all_records(const std::string& path, const KeyedLayout& layout) {
  std::vector<std::string> out;
  KeyedFile f(path, layout);
  if (!f.open(OpenMode::input).is_ok()) return out;
  std::string r(layout.record_length, ' ');
  while (f.read_next(std::span<char>(r)).is_ok()) out.push_back(r);
  return out;
}

}  // namespace zq::test
