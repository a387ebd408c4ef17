/*
 * Checks parse_set_text and set_base_name on strings alone, with no file on disk. The table test
 * sets base_name by hand, as load_set would do before parsing, and then compares the outcome with
 * the row.
 */
#include "set_definition.h"

#include <gtest/gtest.h>

namespace zq::screen {
namespace {

struct SetCase {
  const char* base_name;
  const char* text;
  bool good;
  int pause_ms;
  ProcedureTable table;
};

TEST(SetDefinition, ParsesTunablesAndTable) {
  // The "zqxfr" row shows that the base name is matched in any case and that an empty text is
  // good. "Terminal" under ZQXFR shows the key winning over the name, and 3600001 is one above the
  // limit.
  const SetCase cases[] = {
      {"ZQAUT", "[set]\npause_ms = 250 ; the wait\n", true, 250, ProcedureTable::terminal},
      {"ZQXFR", "[set]\npause_ms=0\n", true, 0, ProcedureTable::transfer},
      {"zqxfr", "", true, kDefaultPauseMs, ProcedureTable::transfer},
      {"OTHER", "[set]\nprocedures = transfer\n", true, kDefaultPauseMs, ProcedureTable::transfer},
      {"ZQXFR", "[set]\nprocedures = Terminal\n", true, kDefaultPauseMs, ProcedureTable::terminal},
      {"ZQAUT", "[other]\npause_ms = x\n", true, kDefaultPauseMs, ProcedureTable::terminal},
      {"OTHER", "[set]\npause_ms = 10\n", false, 0, ProcedureTable::terminal},
      {"ZQAUT", "[set]\npause_ms = -1\n", false, 0, ProcedureTable::terminal},
      {"ZQAUT", "[set]\npause_ms = 12ms\n", false, 0, ProcedureTable::terminal},
      {"ZQAUT", "[set]\npause_ms = 3600001\n", false, 0, ProcedureTable::terminal},
      {"ZQAUT", "[set]\nprocedures = both\n", false, 0, ProcedureTable::terminal},
      {"ZQAUT", "[set]\nthis is no ini line\n", false, 0, ProcedureTable::terminal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base_name) + ": " + c.text);
    // A new definition for each row keeps the defaults in place, which the rows with
    // kDefaultPauseMs rely on.
    SetDefinition def;
    def.base_name = c.base_name;
    const std::string problem = parse_set_text(c.text, def);
    EXPECT_EQ(problem.empty(), c.good) << problem;
    // For a bad row, pause_ms and table are fillers and are not compared.
    if (c.good && problem.empty()) {
      EXPECT_EQ(def.pause_ms, c.pause_ms);
      EXPECT_EQ(def.table, c.table);
    }
  }
}

TEST(SetDefinition, BaseName) {
  EXPECT_EQ(set_base_name("C:\\ZQ\\PRG\\ZQAUT"), "ZQAUT");
  EXPECT_EQ(set_base_name("/opt/zq/ZQXFR"), "ZQXFR");
  // A drive letter without a backslash still counts as a folder part.
  EXPECT_EQ(set_base_name("D:ZQAUT"), "ZQAUT");
  EXPECT_EQ(set_base_name("ZQAUT"), "ZQAUT");
}

}  // namespace
}  // namespace zq::screen
