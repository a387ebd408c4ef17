/*
 * Pins down the bytes of a cleared request and of an initialised data block, since both are fixed
 * layouts in which padding and byte order count. The tests for the initial state first fill the
 * struct with 'x', so a byte that the code under test skips shows up in the checks.
 */
#include "zq/screen/screen_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zq/field.h"
#include "zq/screen/data_block.h"

namespace zq::screen {
namespace {

TEST(ScreenRequest, ClearSetsVersionsAndBlanks) {
  screen_request r;
  std::memset(&r, 'x', sizeof r);
  clear_request(r, 7, 2);
  EXPECT_EQ(r.layout_version[0], 0);
  EXPECT_EQ(r.layout_version[3], 7);
  EXPECT_EQ(r.interface_version[0], 2);
  EXPECT_EQ(r.unused_6[0], 0);
  EXPECT_EQ(error_code(r), 0);
  EXPECT_EQ(r.control_code[0], ' ');
  EXPECT_TRUE(zq::is_spaces(zq::view(r.procedure_name)));
  EXPECT_TRUE(zq::is_spaces(zq::view(r.set_name)));
  // Four different bytes reveal a swapped order, which 0, 0, 0, 7 would only show in part.
  clear_request(r, 0x01020304, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.layout_version), 4), "\x01\x02\x03\x04");
}

// Checks the single bytes besides the round trip, because a writer and a reader that both swapped
// them would still agree.
TEST(ScreenRequest, ErrorCodeIsLeastSignificantByteFirst) {
  screen_request r;
  clear_request(r, 4, 2);
  set_error_code(r, 0x1234);
  EXPECT_EQ(r.screen_error_code[0], 0x34);
  EXPECT_EQ(r.screen_error_code[1], 0x12);
  EXPECT_EQ(error_code(r), 0x1234);
}

TEST(ScreenRequest, NamesArePaddedWithSpaces) {
  screen_request r;
  clear_request(r, 4, 2);
  set_procedure(r, "ROT-AUTORIZA");
  // 12 characters and 20 spaces fill the field of 32.
  EXPECT_EQ(zq::view(r.procedure_name), "ROT-AUTORIZA" + std::string(20, ' '));
  set_set_name(r, "C:\\ZQ\\PRG\\ZQAUT");
  // 15 characters and 241 spaces fill the field of 256.
  EXPECT_EQ(zq::view(r.set_name), "C:\\ZQ\\PRG\\ZQAUT" + std::string(241, ' '));
}

// Fields that hold numbers or codes start as the digit '0' in every position, text fields as
// spaces.
TEST(DataBlock, InitialValues) {
  data_block b;
  std::memset(&b, 'x', sizeof b);
  initialise(b);
  EXPECT_TRUE(zq::is_spaces(zq::view(b.event_code)));
  EXPECT_TRUE(zq::is_spaces(zq::view(b.screen_only)));
  EXPECT_EQ(zq::view(b.search_type), "0");
  EXPECT_EQ(zq::view(b.result_count), "000");
  EXPECT_EQ(zq::view(b.grid_count), "000");
  // Goes through the whole list, so an initialiser that stopped after the first entry would fail.
  for (const auto& e : b.result_list) {
    EXPECT_EQ(zq::view(e.result_code), "00000000");
    EXPECT_TRUE(zq::is_spaces(zq::view(e.result_line)));
  }
  for (const auto& e : b.grid) {
    EXPECT_EQ(zq::view(e.grid_code), "00000000");
    EXPECT_TRUE(zq::is_spaces(zq::view(e.grid_line)));
  }
  EXPECT_EQ(zq::view(b.selected_grid_code), "00000000");
  EXPECT_EQ(zq::view(b.selected_result_code), "00000000");
  EXPECT_EQ(zq::view(b.install_provider_codes), std::string(36, '0'));
  EXPECT_EQ(zq::view(b.provider_code), "0000");
  EXPECT_EQ(zq::view(b.focus_code), "00000000");
  EXPECT_EQ(zq::view(b.entered_cpf), "00000000000");
  EXPECT_TRUE(zq::is_spaces(zq::view(b.notice_text)));
  EXPECT_TRUE(zq::is_spaces(zq::view(b.shown_beneficiary_name)));
}

}  // namespace
}  // namespace zq::screen
