/*
 * Finds a data_block field's offset and width by name. The table takes all three from the struct
 * itself, so it follows the layout when a field moves or grows.
 */
#include "block_fields.h"

#include <array>

namespace zq::screen {
namespace {

// #name makes the member's own name the lookup text, so renaming a member also changes what
// find_block_field accepts.
#define ZQ_FIELD(name) \
  BlockField { #name, offsetof(data_block, name), sizeof(data_block::name) }

const std::array kFields = {
    ZQ_FIELD(event_code),
    ZQ_FIELD(message_text),
    ZQ_FIELD(search_type),
    ZQ_FIELD(search_text),
    ZQ_FIELD(result_count),
    ZQ_FIELD(selected_grid_code),
    ZQ_FIELD(shown_beneficiary_text),
    ZQ_FIELD(selected_result_code),
    ZQ_FIELD(grid_count),
    ZQ_FIELD(focus_description),
    ZQ_FIELD(shown_beneficiary_name),
    ZQ_FIELD(install_provider_codes),
    ZQ_FIELD(provider_code),
    ZQ_FIELD(focus_code),
    ZQ_FIELD(entered_cpf),
    ZQ_FIELD(notice_text),
};

#undef ZQ_FIELD

}  // namespace

const BlockField* find_block_field(std::string_view name) {
  for (const auto& f : kFields)
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace zq::screen
