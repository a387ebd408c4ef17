// The procedure grid: searches, adding, the duplicate check, removal and
// the grid's limits, through the script front-end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "terminal_case.h"

namespace zq::test {
namespace {

// Drives the grid loop with scripts that start with kToGrid, answer the prompts for searches, adds
// or removals, and end with kLeave. A search with results fills the list of GET-VETOR, a pick from
// it leads to ROT-INC, and an accepted add reaches both the work file and the next PUT-MATRIZ. The
// transcript tells what was asked and shown; work_file_lines tells what was stored, which can be
// more than the grid shows. Tests that need other procedures call write_amb before the terminal
// runs, because the searches read that table.
class ProcedureGrid : public TablesCase {};

namespace fs = std::filesystem;

// The dots are dropped and the rest is filled with zeros on the left: "4.03.01" becomes "40301",
// then "00040301". The result list shows those leading zeros as spaces, while ROT-INC, the grid
// and the work file keep all eight digits.
TEST_F(ProcedureGrid, CodeTypedWithDotsIsFoundAddedAndWrittenAsTheFixtureLine) {
  const Transcript t = play(std::string(kToGrid) + add_by_code("4.03.01") + kLeave);
  const auto vetor = t.of("GET-VETOR");
  ASSERT_EQ(vetor.size(), 1u);
  EXPECT_EQ(vetor[0]["result_count"], "001");
  EXPECT_EQ(strings(vetor[0]["result_list"]), std::vector<std::string>{"   40301 HEMOGRAMA COMPLETO"});
  const auto inc = t.of("ROT-INC");
  ASSERT_EQ(inc.size(), 1u);
  EXPECT_EQ(inc[0]["focus_code"], "00040301");
  EXPECT_EQ(inc[0]["focus_description"], "HEMOGRAMA COMPLETO");
  const auto grid = t.last_grid();
  EXPECT_EQ(grid["grid_count"], "001");
  EXPECT_EQ(strings(grid["grid"]), std::vector<std::string>{"00040301  HEMOGRAMA COMPLETO"});
  EXPECT_EQ(t.count("ROT-AUTORIZA"), 1);

  const std::vector<std::string> lines = work_file_lines();
  ASSERT_EQ(lines.size(), 1u);
  // The widths add up to the 154 characters of a work line: 8 + 50 + 5 + 1 + 4 + 26 + 40 + 20. The
  // 26 zeros begin at offset 68, where an answer from the central carries its numbers, and the
  // last 20 characters, from offset 134, are the status, blank until there is an answer.
  const std::string fixture = "00040301" + pad("HEMOGRAMA COMPLETO", 50) + "00042" + "3" + "0012" +
                              std::string(26, '0') + pad("MARIA DA SILVA", 40) + std::string(20, ' ');
  EXPECT_EQ(lines[0], fixture);
}

TEST_F(ProcedureGrid, UnknownCodeOrSearchTypeGivesNoResultAndNoMessage) {
  const Transcript t = play(std::string(kToGrid) +
                            "GET-TIPO event=5 search_type=1 search_text=55555555\n"
                            "GET-TIPO event=5 search_type=4 search_text=00040301\n" +
                            kLeave);
  EXPECT_EQ(t.count("GET-VETOR"), 0);
  EXPECT_TRUE(t.messages().empty());
}

// The text is taken in upper case; when nothing starts with it, a second
// search ignores accents and case, in the table's order; the exact search
// keeps its results whenever it finds any.
TEST_F(ProcedureGrid, DescriptionSearchInUpperCaseThenIgnoringAccents) {
  const Transcript t = play(std::string(kToGrid) +
                            "GET-TIPO event=5 search_type=2 search_text=consulta\n"
                            "GET-VETOR event=X\n"
                            "GET-TIPO event=5 search_type=2 search_text=\"CONSULTA EM CONSULTÓ\"\n"
                            "GET-VETOR event=X\n"
                            "GET-TIPO event=5 search_type=2 search_text=CONSULTORIO\n" +
                            kLeave);
  const auto vetor = t.of("GET-VETOR");
  ASSERT_EQ(vetor.size(), 2u);  // nothing starts with "CONSULTORIO", with or without accents
  EXPECT_EQ(strings(vetor[0]["result_list"]),
            (std::vector<std::string>{"10101012 CONSULTA EM CONSULTORIO", "10101020 CONSULTA EM DOMICILIO"}));
  // The typed "Ó" matches no description exactly, so this single result comes from the second
  // search. "CONSULTA EM DOMICILIO" drops out because the whole text must match as a prefix.
  EXPECT_EQ(strings(vetor[1]["result_list"]), (std::vector<std::string>{"10101012 CONSULTA EM CONSULTORIO"}));
  EXPECT_EQ(t.last_grid()["grid_count"], "000");
}

// Description searches for `texts`, each giving a result list that is left
// with "X"; the lists as the transcript holds them.
std::vector<nlohmann::json> listed_by_description(InstalledDrive& drive, const std::vector<std::string>& texts) {
  std::string script = kToGrid;
  // The quotes keep a text with spaces in one value and let an empty text be given. Each text must
  // find something, since a GET-VETOR answer follows every search.
  for (const auto& t : texts) script += "GET-TIPO event=5 search_type=2 search_text=\"" + t + "\"\nGET-VETOR event=X\n";
  const RunResult r = drive.run_terminal(script + kLeave);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return Transcript(drive).of("GET-VETOR");
}

// The second search finds descriptions whose first letter has an accent,
// and gives its results in the table's order across first letters.
TEST_F(ProcedureGrid, SecondSearchAcrossAccentedFirstLetters) {
  write_amb({{"40301001", "ÁCIDO ÚRICO"}, {"40301002", "ACIDO FOLICO"}, {"40301003", "ABDOME AGUDO"},
             {"40301004", "ÓCULOS"}});
  const auto vetor = listed_by_description(drive, {"acido u", "ACIDÓ", "oculos"});
  ASSERT_EQ(vetor.size(), 3u);
  EXPECT_EQ(strings(vetor[0]["result_list"]), (std::vector<std::string>{"40301001 ÁCIDO ÚRICO"}));
  // "ACIDÓ" starts no description as typed, so the second search finds both. The unaccented one
  // comes first although its code is higher: the order is that of the descriptions, not of the
  // codes.
  EXPECT_EQ(strings(vetor[1]["result_list"]),
            (std::vector<std::string>{"40301002 ACIDO FOLICO", "40301001 ÁCIDO ÚRICO"}));
  EXPECT_EQ(strings(vetor[2]["result_list"]), (std::vector<std::string>{"40301004 ÓCULOS"}));
}

TEST_F(ProcedureGrid, EmptyDescriptionListsTheFirstHundredInDescriptionOrder) {
  std::vector<Procedure> amb;
  std::vector<std::string> descriptions;
  for (int i = 0; i < 150; ++i) {
    char code[9], desc[40];
    std::snprintf(code, sizeof code, "%08d", 30000000 + i);
    // 37 and 150 share no factor, so each number from 000 to 149 turns up exactly once: i = 1
    // gives 037 and i = 5 gives 185 - 150 = 035. Three fixed digits make the text order equal the
    // numeric order.
    std::snprintf(desc, sizeof desc, "PROC %03d", (i * 37) % 150);  // code order is not description order
    amb.push_back({code, desc});
    descriptions.push_back(std::string(desc));
  }
  write_amb(amb);
  std::sort(descriptions.begin(), descriptions.end());
  const auto vetor = listed_by_description(drive, {""});
  ASSERT_EQ(vetor.size(), 1u);
  EXPECT_EQ(vetor[0]["result_count"], "100");
  const auto list = strings(vetor[0]["result_list"]);
  ASSERT_EQ(list.size(), 100u);
  // The description starts at offset 9, after the eight-character code and a space.
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].substr(9), descriptions[i]) << i;
}

TEST_F(ProcedureGrid, TussSearch) {
  const Transcript t = play(
      std::string(kToGrid) +
      "GET-TIPO event=5 search_type=3 search_text=40304361\n"  // one correspondence
      "GET-VETOR event=X\n"
      "GET-TIPO event=5 search_type=3 search_text=10101039\n"  // two: the first written wins
      "GET-VETOR event=X\n"
      "GET-TIPO event=5 search_type=3 search_text=99999999\n"  // in TUS.DTA, no correspondence
      "MENSAGEM\n"
      "GET-TIPO event=5 search_type=3 search_text=12121212\n"  // not in TUS.DTA
      "MENSAGEM\n" +
      kLeave);
  const auto vetor = t.of("GET-VETOR");
  ASSERT_EQ(vetor.size(), 2u);
  // The list holds the AMB procedure that the TUSS code leads to, not the TUSS code that was
  // typed.
  EXPECT_EQ(strings(vetor[0]["result_list"]), std::vector<std::string>{"   40301 HEMOGRAMA COMPLETO"});
  EXPECT_EQ(strings(vetor[1]["result_list"]), std::vector<std::string>{"10101020 CONSULTA EM DOMICILIO"});
  EXPECT_EQ(t.messages(), std::vector<std::string>(2, "Código TUSS inexistente"));
}

TEST_F(ProcedureGrid, DuplicateByAmbCodeAndThroughTussCode) {
  // The same procedure is tried again in two ways: "40301" is filled up to the stored code, and
  // TUSS 40304361 leads to it. The refusal comes only after ROT-INC has been answered, hence
  // MENSAGEM after it in the script.
  const Transcript t = play(std::string(kToGrid) + add_by_code("00040301") +
                            add_by_code("40301") + "MENSAGEM\n" +
                            "GET-TIPO event=5 search_type=3 search_text=40304361\n"
                            "GET-VETOR pick=1\nROT-INC\nMENSAGEM\n" +
                            kLeave);
  EXPECT_EQ(t.messages(), std::vector<std::string>(2, "Procedimento já lançado"));
  EXPECT_EQ(t.last_grid()["grid_count"], "001");
  EXPECT_EQ(work_file_lines().size(), 1u);
}

TEST_F(ProcedureGrid, GridShowsTheFirstHundredLines) {
  std::vector<Procedure> amb = {{"00000000", "PROCEDIMENTO SEM CODIGO"}};
  for (int i = 0; i < 101; ++i) {
    char code[9];
    std::snprintf(code, sizeof code, "%08d", 50000000 + i);
    amb.push_back({code, "EXAME " + std::to_string(i)});
  }
  write_amb(amb);
  // The code "00000000" picked from the list means none: nothing is asked.
  std::string script = std::string(kToGrid) +
                       "GET-TIPO event=5 search_type=1 search_text=0\n"
                       "GET-VETOR pick=1\n";
  // Codes go in from 50000100 down to 50000000, so a grid in order of entry would begin with the
  // highest. The grid is in code order, which leaves 50000100 as the one line not shown, though it
  // is in the work file.
  for (int i = 100; i >= 0; --i) script += add_by_code(std::to_string(50000000 + i));  // in reverse
  const Transcript t = play(script + kLeave);
  EXPECT_EQ(t.of("GET-VETOR")[0]["result_list"][0], "       0 PROCEDIMENTO SEM CODIGO");
  const auto last = t.last_grid();
  EXPECT_EQ(last["grid_count"], "100");
  const auto lines = strings(last["grid"]);
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines.front(), "50000000  EXAME 0");
  EXPECT_EQ(lines.back().substr(0, 8), "50000099");
  EXPECT_EQ(work_file_lines().size(), 101u);
  // One for each real code; the pick of "00000000" adds none.
  EXPECT_EQ(t.count("ROT-INC"), 101);
  EXPECT_EQ(t.count("ROT-AUTORIZA"), 101);  // every refresh after the first add
}

TEST_F(ProcedureGrid, XAfterVetorIncAndExcLeavesTheListAndRemovalWorks) {
  const Transcript t = play(
      std::string(kToGrid) + add_by_code("00040301") +
      "GET-TIPO event=5 search_type=1 search_text=10101012\n"
      "GET-VETOR event=X\n"
      "GET-TIPO event=5 search_type=1 search_text=10101012\n"
      "GET-VETOR pick=1\n"
      "ROT-INC event=X\n"
      "GET-TIPO event=E selected_grid_code=00040301\n"
      "ROT-EXC event=X\n"
      "GET-TIPO selected_grid_code=10101012\n"  // in AMB.DTA, in no line: nothing happens
      "ROT-EXC\n"
      "GET-TIPO selected_grid_code=00040301\n"
      "ROT-EXC\n" +
      kLeave);
  const auto grids = t.of("PUT-MATRIZ");
  std::vector<std::string> counts;
  for (const auto& g : grids) counts.push_back(g["grid_count"]);
  // The grid is drawn again on each return to GET-TIPO: at the start, after the add, after "X" at
  // GET-VETOR, ROT-INC and ROT-EXC, after the removal that matches no line, and after the real
  // one.
  EXPECT_EQ(counts, (std::vector<std::string>{"000", "001", "001", "001", "001", "001", "000"}));
  const auto exc = t.of("ROT-EXC");
  // The code that is in no line is still asked about, because its description is found in AMB.DTA.
  // The two answers without an event reach ROT-EXC just as "E" does.
  ASSERT_EQ(exc.size(), 3u);
  EXPECT_EQ(exc[0]["focus_code"], "00040301");
  EXPECT_EQ(exc[0]["focus_description"], "HEMOGRAMA COMPLETO");
  EXPECT_TRUE(work_file_lines().empty());
}

// Without AMB.DTA nothing is found, and a removal asks nothing: the
// description it would show could only be stale.
TEST_F(ProcedureGrid, MissingAmbFileFindsNothingAndAsksNothing) {
  // TUS.DTA stays in place, so the TUSS search fails only for want of the AMB record, yet gives
  // the same message as an unknown code. The search by code stays silent.
  fs::remove(drive.host("C:\\ZQ\\DTA\\AMB.DTA"));
  const Transcript t = play(std::string(kToGrid) +
                            "GET-TIPO event=5 search_type=1 search_text=00040301\n"
                            "GET-TIPO event=5 search_type=3 search_text=40304361\n"
                            "MENSAGEM\n"
                            "GET-TIPO selected_grid_code=00040301\n" +
                            kLeave);
  EXPECT_EQ(t.count("GET-VETOR"), 0);
  EXPECT_EQ(t.count("ROT-EXC"), 0);
  EXPECT_EQ(t.messages(), std::vector<std::string>{"Código TUSS inexistente"});
}

}  // namespace
}  // namespace zq::test
