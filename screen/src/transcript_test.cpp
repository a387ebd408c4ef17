/*
 * Checks transcript_entry on blocks filled by hand; the Transcript class and its file are not
 * touched. The fixture holds a freshly initialised data_block and a terminal set, and its entry()
 * helper passes both on, so a test only sets the fields it cares about. The last test works on a
 * library_block with a transfer set, the other layout the function can read.
 */
#include "transcript.h"

#include <gtest/gtest.h>

#include "zq/field.h"
#include "zq/screen/data_block.h"
#include "zq/screen/library_block.h"
#include "zq/text_code.h"
#include <cstring>

namespace zq::screen {
namespace {

// Leaves set_name and pause_ms at their defaults, as transcript_entry reads only the base name and
// the table.
SetDefinition set_named(const char* name, ProcedureTable table) {
  SetDefinition set;
  set.base_name = name;
  set.table = table;
  return set;
}

class TranscriptEntry : public ::testing::Test {
 protected:
  void SetUp() override { initialise(block); }
  nlohmann::ordered_json entry(Procedure p) {
    // Reads block at the moment of the call, so a test can change a field and ask again.
    return transcript_entry(terminal, p, reinterpret_cast<const char*>(&block));
  }
  data_block block;
  SetDefinition terminal = set_named("ZQAUT", ProcedureTable::terminal);
};

TEST_F(TranscriptEntry, GridShowsFilledEntriesInUtf8) {
  zq::put_text(zq::span(block.grid_count), "002");
  // The literal is split after \xC9 because a hex escape takes in every hex digit that follows,
  // and the D of "DICA" is one.
  zq::put_text(zq::span(block.grid[0].grid_line), "00010014  CONSULTA M\xC9""DICA");
  zq::put_text(zq::span(block.grid[1].grid_line), "00020011  RAIO X");
  // Filled although the count says 002, to show that the count and not the content ends the list.
  zq::put_text(zq::span(block.grid[2].grid_line), "NOT SHOWN");
  const auto e = entry(Procedure::put_matriz);
  EXPECT_EQ(e.dump(), R"({"set":"ZQAUT","procedure":"PUT-MATRIZ","grid_count":"002",)"
                      R"("grid":["00010014  CONSULTA MÉDICA","00020011  RAIO X"]})");
}

TEST_F(TranscriptEntry, ListCountIsBounded) {
  zq::put_text(zq::span(block.result_count), "9x9");  // odd count: 909 read, 100 shown
  EXPECT_EQ(entry(Procedure::get_vetor)["result_list"].size(), 100u);
  zq::put_text(zq::span(block.grid_count), "000");
  EXPECT_TRUE(entry(Procedure::put_matriz)["grid"].empty());
}

TEST_F(TranscriptEntry, KeysPerProcedure) {
  struct Case {
    Procedure procedure;
    // Without "set" and "procedure", which the loop puts in front.
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {Procedure::ini_tela, {"install_provider_codes", "event_code"}},
      {Procedure::fim_tela, {}},
      {Procedure::mensagem, {"message_text", "event_code"}},
      {Procedure::get_medico, {"provider_code", "event_code"}},
      {Procedure::get_cpf, {"entered_cpf", "event_code"}},
      {Procedure::put_nomes, {"shown_beneficiary_name", "shown_beneficiary_text"}},
      {Procedure::put_aviso, {"notice_text"}},
      {Procedure::put_matriz, {"grid_count", "grid"}},
      {Procedure::get_tipo, {"event_code", "selected_grid_code", "search_type", "search_text"}},
      {Procedure::get_vetor, {"result_count", "result_list", "selected_result_code", "event_code"}},
      {Procedure::rot_inc, {"focus_code", "focus_description", "event_code"}},
      {Procedure::rot_exc, {"focus_code", "focus_description", "event_code"}},
      {Procedure::rot_confirma, {"event_code"}},
      {Procedure::erro_conexao, {"event_code"}},
      {Procedure::conta_tempo, {}},
      {Procedure::limpa2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name_of(c.procedure)));
    std::vector<std::string> keys;
    const auto e = entry(c.procedure);
    for (const auto& [k, v] : e.items()) keys.push_back(k);
    std::vector<std::string> expected = {"set", "procedure"};
    expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    // Comparing vectors checks the order of the keys as well as their presence.
    EXPECT_EQ(keys, expected);
  }
}

TEST_F(TranscriptEntry, TrailingSpacesGoAndCodesStayWhole) {
  zq::put_text(zq::span(block.message_text), "Prestador n\xE3o localizado");
  const auto e = entry(Procedure::mensagem);
  EXPECT_EQ(e["message_text"], "Prestador não localizado");
  // A blank field becomes an empty string, but its key stays in the object.
  EXPECT_EQ(e["event_code"], "");
  // Codes are written as strings, so leading zeros survive; as a number this would be 0.
  EXPECT_EQ(entry(Procedure::get_medico)["provider_code"], "0000");
}

TEST(TranscriptEntryLibrary, LibraryWaitShowsItsProgressLineWhenItHasOne) {
  library_block block;
  // With spaces throughout, progress_text is empty once trimmed, so the first entry must lack the
  // key.
  std::memset(&block, ' ', sizeof block);
  const auto set = set_named("ZQXFR", ProcedureTable::transfer);
  // transcript_entry casts this pointer back to a library_block, so the call relies on screen_data
  // being at the very start of the block.
  EXPECT_EQ(transcript_entry(set, Procedure::conta_tempo, block.screen_data).dump(),
            R"({"set":"ZQXFR","procedure":"CONTA-TEMPO"})");
  const std::string progress = zq::to_cp1252("CAD.TXT 1234 bytes, 5 s (ainda chegando)");
  // No terminator is copied: the spaces after the text remain and are trimmed away.
  std::memcpy(block.progress_text, progress.data(), progress.size());
  // The x delimiter is needed because the text itself holds a closing parenthesis followed by a
  // quote, which would end a plain raw string.
  EXPECT_EQ(transcript_entry(set, Procedure::conta_tempo, block.screen_data).dump(),
            R"x({"set":"ZQXFR","procedure":"CONTA-TEMPO","progress_text":"CAD.TXT 1234 bytes, 5 s (ainda chegando)"})x");
  // The progress text is still in the block here, so its absence comes from the procedure and not
  // from an empty field.
  EXPECT_EQ(transcript_entry(set, Procedure::termina, block.screen_data).dump(),
            R"({"set":"ZQXFR","procedure":"TERMINA"})");
}

}  // namespace
}  // namespace zq::screen
