// The 16104-character block of fields that the terminal shares with its
// screen set. Positions in comments are 1-based.
#pragma once

#include <cstddef>

namespace zq::screen {

struct result_entry {
  char result_code[8];  // amb_code of the result
  char result_line[60]; // display_code (8), space, amb_description (50), space
};
static_assert(sizeof(result_entry) == 68);

struct grid_entry {
  char grid_code[8];  // procedure code of the line
  char grid_line[80]; // the line as shown
};
static_assert(sizeof(grid_entry) == 88);

inline constexpr int kListEntries = 100;

struct data_block {
  char event_code[2];               // 1-2
  char message_text[100];           // 3-102
  char screen_only[70];             // 103-172
  char search_type[1];              // 173
  char search_text[40];             // 174-213
  char result_count[3];             // 214-216
  result_entry result_list[100];    // 217-7016
  grid_entry grid[100];             // 7017-15816
  char selected_grid_code[8];       // 15817-15824
  char shown_beneficiary_text[40];  // 15825-15864
  char selected_result_code[8];     // 15865-15872
  char grid_count[3];               // 15873-15875
  char focus_description[50];       // 15876-15925
  char shown_beneficiary_name[40];  // 15926-15965
  char install_provider_codes[36];  // 15966-16001
  char provider_code[4];            // 16002-16005
  char focus_code[8];               // 16006-16013
  char entered_cpf[11];             // 16014-16024
  char notice_text[80];             // 16025-16104
};

static_assert(sizeof(data_block) == 16104);
static_assert(offsetof(data_block, message_text) == 2);
static_assert(offsetof(data_block, screen_only) == 102);
static_assert(offsetof(data_block, search_type) == 172);
static_assert(offsetof(data_block, search_text) == 173);
static_assert(offsetof(data_block, result_count) == 213);
static_assert(offsetof(data_block, result_list) == 216);
static_assert(offsetof(data_block, grid) == 7016);
static_assert(offsetof(data_block, selected_grid_code) == 15816);
static_assert(offsetof(data_block, shown_beneficiary_text) == 15824);
static_assert(offsetof(data_block, selected_result_code) == 15864);
static_assert(offsetof(data_block, grid_count) == 15872);
static_assert(offsetof(data_block, focus_description) == 15875);
static_assert(offsetof(data_block, shown_beneficiary_name) == 15925);
static_assert(offsetof(data_block, install_provider_codes) == 15965);
static_assert(offsetof(data_block, provider_code) == 16001);
static_assert(offsetof(data_block, focus_code) == 16005);
static_assert(offsetof(data_block, entered_cpf) == 16013);
static_assert(offsetof(data_block, notice_text) == 16024);

// Sets every field to its initial value: text spaces, search_type "0",
// counts "000", codes zeros, list entries "00000000" and spaces.
void initialise(data_block& block);

}  // namespace zq::screen
