/*
 * Puts a data_block in its starting state: spaces over the whole block first, then zeros in the
 * code and count fields. The order matters, because the space fill would wipe out any zeros set
 * before it.
 */
#include "zq/screen/data_block.h"

#include <cstring>

#include "zq/field.h"

namespace zq::screen {

void initialise(data_block& block) {
  std::memset(&block, ' ', sizeof block);
  block.search_type[0] = '0';
  zq::fill(span(block.result_count), '0');
  for (auto& entry : block.result_list) zq::fill(span(entry.result_code), '0');
  for (auto& entry : block.grid) zq::fill(span(entry.grid_code), '0');
  zq::fill(span(block.selected_grid_code), '0');
  zq::fill(span(block.selected_result_code), '0');
  zq::fill(span(block.grid_count), '0');
  zq::fill(span(block.install_provider_codes), '0');
  zq::fill(span(block.provider_code), '0');
  zq::fill(span(block.focus_code), '0');
  zq::fill(span(block.entered_cpf), '0');
}

}  // namespace zq::screen
