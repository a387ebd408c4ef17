// The named single fields of the data_block, by their contract names, for
// the front-ends that address fields by name (script lines, transcript).
// The two lists (result_list, grid) are not single fields and are not here.
#pragma once

#include <cstddef>
#include <string_view>

#include "zq/screen/data_block.h"

namespace zq::screen {

struct BlockField {
  std::string_view name;
  std::size_t offset;
  std::size_t width;
};

// The field of that name, or nullptr.
const BlockField* find_block_field(std::string_view name);

inline std::string_view field_text(const char* block, const BlockField& field) {
  return std::string_view(block + field.offset, field.width);
}

}  // namespace zq::screen
