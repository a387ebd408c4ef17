/*
 * Checks that each named status carries its two-character code, falls into the right class and has
 * a text. The class follows from the first character: '0' is success, '1' the end of the file, '2'
 * a key failure, and '3' and '4' are serious.
 */
#include "zq/file_status.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zq {
namespace {

TEST(FileStatus, ClassesFollowTheFirstCharacter) {
  struct Case {
    FileStatus status;
    std::string_view code;
    bool ok, end, key, serious;
  };
  // Exactly one of the four flags is true in each row, so a status that answered to two classes
  // would fail. "02" counts as success although it reports a duplicate.
  const Case cases[] = {
      {FileStatus::ok(), "00", true, false, false, false},
      {FileStatus::ok_duplicate(), "02", true, false, false, false},
      {FileStatus::end_of_file(), "10", false, true, false, false},
      {FileStatus::duplicate_key(), "22", false, false, true, false},
      {FileStatus::not_found(), "23", false, false, true, false},
      {FileStatus::io_error(), "30", false, false, false, true},
      {FileStatus::no_file(), "35", false, false, false, true},
      {FileStatus::not_permitted(), "37", false, false, false, true},
      {FileStatus::wrong_layout(), "39", false, false, false, true},
      {FileStatus::already_open(), "41", false, false, false, true},
      {FileStatus::not_open(), "42", false, false, false, true},
      {FileStatus::no_position(), "46", false, false, false, true},
      {FileStatus::not_open_input(), "47", false, false, false, true},
      {FileStatus::not_open_output(), "48", false, false, false, true},
      {FileStatus::not_open_io(), "49", false, false, false, true},
  };
  // Equal texts collapse into one entry of the set. With 15 statuses the final check asks for at
  // least 14 texts, which leaves room for a single shared one.
  std::set<std::string> meanings;
  for (const auto& c : cases) {
    EXPECT_EQ(c.status.code(), c.code);
    EXPECT_EQ(c.status.is_ok(), c.ok) << c.code;
    EXPECT_EQ(c.status.is_end(), c.end) << c.code;
    EXPECT_EQ(c.status.is_key_failure(), c.key) << c.code;
    EXPECT_EQ(c.status.is_serious(), c.serious) << c.code;
    EXPECT_FALSE(c.status.meaning().empty()) << c.code;
    meanings.insert(std::string(c.status.meaning()));
  }
  // Each status but "00"/"02"... has its own text: the report must tell them apart.
  EXPECT_GE(meanings.size(), std::size(cases) - 1);
}

}  // namespace
}  // namespace zq
