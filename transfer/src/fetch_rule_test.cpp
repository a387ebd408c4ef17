/*
 * Checks which of four tables select_tables picks when the server's stamps are compared with the
 * installed ones. Each row of one table of cases gives both sides as plain text, which a helper
 * lays over the stamp record before the call, and the four expected flags. The rows share no
 * state, so their order is free.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "table_state.h"

namespace zq::transfer {
namespace {

// Text shorter than the record leaves spaces behind it, and longer text is cut: "20240101" fills
// the first stamp and leaves the other two blank, so they are not all digits and select nothing.
table_stamps stamps(const std::string& text) {
  table_stamps s;
  std::memset(&s, ' ', sizeof s);
  std::memcpy(&s, text.data(), text.size() < sizeof s ? text.size() : sizeof s);
  return s;
}

struct Case {
  const char* what;
  const char* server;
  const char* installed;
  // TXA has no stamp in the texts; it is expected exactly where AMB or TUS is.
  std::array<bool, 4> selected;  // CAD AMB TUS TXA
};

TEST(FetchRule, SelectsTablesByNewerAllDigitStamps) {
  const Case cases[] = {
      {"new installation", "202401012024010220240103", "000000000000000000000000",
       {true, true, true, true}},
      {"equal stamps", "202401012024010220240103", "202401012024010220240103",
       {false, false, false, false}},
      {"first line of 8 characters", "20240101", "000000000000000000000000",
       {true, false, false, false}},
      {"letter inside amb_stamp", "0000000020240A0100000000", "000000000000000000000000",
       {false, false, false, false}},
      {"space inside a stamp", "2024 101202401022024 103", "000000000000000000000000",
       {false, true, false, true}},
      {"smaller server stamps", "202301012023010120230101", "202401012024010120240101",
       {false, false, false, false}},
      {"only tus newer", "202401012024010220240104", "202401012024010220240103",
       {false, false, true, true}},
      {"only amb newer", "202401012024010320240103", "202401012024010220240103",
       {false, true, false, true}},
      {"all zeros against zeros", "000000000000000000000000", "000000000000000000000000",
       {false, false, false, false}},
      // Installed stamps are compared by character code: a damaged installed
      // stamp that sorts above the digits is never overtaken.
      {"installed stamp with letters", "999999999999999999999999", "AAAAAAAA0000000000000000",
       {false, true, true, true}},
  };
  for (const Case& c : cases) {
    // A mismatch does not stop the loop, so the row's text is printed to tell which case failed.
    EXPECT_EQ(select_tables(stamps(c.server), stamps(c.installed)), c.selected) << c.what;
  }
}

}  // namespace
}  // namespace zq::transfer
