/*
 * Feeds script text to parse_script and checks the Script that comes back; no prompt is run. The
 * first test parses one text that mixes quoting, comments, a CRLF line end and a non-ASCII letter,
 * then reads the resulting lines in order. The second puts one faulty line at a time behind a good
 * one and checks the message, the line number and the emptied line list together.
 */
#include "script_parser.h"

#include <gtest/gtest.h>

namespace zq::screen {
namespace {

TEST(ScriptParser, GoodLines) {
  const Script s = parse_script(
      "# a whole-line comment\n"
      "\n"
      "GET-MEDICO provider_code=0012\n"
      "  GET-CPF   event=X   # leave\r\n"
      "GET-TIPO event=5 search_type=2 search_text=\"CONSULTA EM \"\"CASA\"\"\"\n"
      "GET-TIPO search_text=a#b search_type=\"\" event=\"#\"\n"
      "GET-VETOR pick=100 event=\" \"\n"
      "MENSAGEM search_text=\"Ação\"\n"
      "INI-TELA install_provider_codes=001200340056\n"
      "GET-MEDICO provider_code=12a");
  ASSERT_EQ(s.error, "");
  // The ten lines of text give eight entries: the comment and the blank line leave none, and the
  // last line counts although no line end follows it.
  ASSERT_EQ(s.lines.size(), 8u);

  EXPECT_EQ(s.lines[0].line_number, 3);
  EXPECT_EQ(s.lines[0].procedure, Procedure::get_medico);
  ASSERT_EQ(s.lines[0].fields.size(), 1u);
  EXPECT_EQ(s.lines[0].fields[0].name, "provider_code");
  EXPECT_EQ(s.lines[0].fields[0].value, "0012");
  EXPECT_FALSE(s.lines[0].event);

  EXPECT_EQ(s.lines[1].procedure, Procedure::get_cpf);
  // event has its own member and is not repeated in fields, which is why fields is empty here.
  EXPECT_EQ(s.lines[1].event, 'X');
  EXPECT_TRUE(s.lines[1].fields.empty());

  EXPECT_EQ(s.lines[2].event, '5');
  ASSERT_EQ(s.lines[2].fields.size(), 2u);
  // Of the three quotes that end the value in the script, the first two stand for one quote and
  // the third closes it.
  EXPECT_EQ(s.lines[2].fields[1].value, "CONSULTA EM \"CASA\"");

  ASSERT_EQ(s.lines[3].fields.size(), 2u);
  EXPECT_EQ(s.lines[3].fields[0].value, "a#b");  // "#" inside a value is no comment
  EXPECT_EQ(s.lines[3].fields[1].value, "");
  EXPECT_EQ(s.lines[3].event, '#');

  EXPECT_EQ(s.lines[4].pick, 100);
  EXPECT_EQ(s.lines[4].event, ' ');
  // The two accented letters take two bytes each in UTF-8 and one each here, so six bytes become
  // four.
  EXPECT_EQ(s.lines[5].fields[0].value, "A\xE7\xE3o");  // Windows-1252
  EXPECT_EQ(s.lines[6].fields[0].value, "001200340056");
  EXPECT_EQ(s.lines[7].fields[0].value, "12a");  // odd values pass as written
  EXPECT_EQ(s.lines[7].line_number, 10);
}

TEST(ScriptParser, BadLines) {
  struct Case {
    const char* text;
    const char* error_part;
  };
  const Case cases[] = {
      {"provider_code=0012", "procedure name"},
      {"GET-MEDIC", "no screen procedure"},
      {"PUT-AVISO", "no prompt"},
      {"GET-MEDICO 0012", "not a field=value pair"},
      {"GET-MEDICO provider=0012", "no field"},
      {"GET-MEDICO provider_code=00123", "longer than its 4"},
      {"GET-MEDICO provider_code=\"0012", "no closing quote"},
      {"GET-MEDICO provider_code=\"00\"12", "instead of a space"},
      {"GET-MEDICO event=XY", "one character"},
      {"GET-MEDICO event=", "one character"},
      {"GET-MEDICO event=X event=Y", "twice"},
      {"GET-MEDICO provider_code=1 provider_code=2", "twice"},
      {"GET-TIPO pick=1", "GET-VETOR lines only"},
      {"GET-VETOR pick=0", "from 1 to 100"},
      {"ERROCONEXAO after=", "after takes a file's path"},
      {"GET-VETOR pick=101", "from 1 to 100"},
      {"GET-VETOR pick=2x", "from 1 to 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Script s = parse_script(std::string("GET-CPF\n") + c.text + "\n");
    EXPECT_NE(s.error.find(c.error_part), std::string::npos) << s.error;
    EXPECT_EQ(s.error_line, 2);
    EXPECT_TRUE(s.lines.empty());
  }
}

}  // namespace
}  // namespace zq::screen
