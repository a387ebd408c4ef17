// The runtime in this process, over the script front-end.
#include "zq/screen/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>

#include "runtime_state.h"
#include "test_drive.h"
#include "zq/field.h"
#include "zq/screen/data_block.h"
#include "zq/screen/library_block.h"
#include "zq/screen/error_codes.h"

namespace zq::screen {
namespace {

// Holds one data block, one library block and a request for each of the two sets, so that a test
// can switch between terminal and library as a program would. The helpers fill in a request, pass
// it to call and return the error code found in it.
class Runtime : public ::testing::Test {
 protected:
  void SetUp() override {
    // The front-end is made once per process, so without this the second test would keep the
    // script of the first.
    detail::reset_runtime();
    initialise(block);
    std::fill(std::begin(screen_data), std::end(screen_data), ' ');
    clear_request(terminal, 4, 2);
    clear_request(library, 7, 2);
    ::setenv("ZQ_SCREEN_LOG", drive.transcript_path().c_str(), 1);
    // An empty script is enough for tests that run no prompt.
    script("");
  }
  // Destroys the front-end while the drive member still exists, and leaves none behind for the
  // check at the end of the process.
  void TearDown() override { detail::reset_runtime(); }

  // Takes effect only before the first start of a test, because the front-end reads the variable
  // and the file when it is made.
  void script(const std::string& text) {
    const std::string path = drive.root() + "/script.txt";
    zq::test::write_file(path, text);
    ::setenv("ZQ_SCREEN", ("script:" + path).c_str(), 1);
  }
  // Passing the control code lets a test start the same set alone ('N') or over the current one
  // ('S').
  std::uint16_t start(screen_request& r, char control, const std::string& set, char* data) {
    r.control_code[0] = control;
    set_set_name(r, set);
    call(r, data);
    return error_code(r);
  }
  // Uses the terminal's request and block whatever set is in front; the procedure is still looked
  // up in the table of the set on top.
  std::uint16_t run(const std::string& procedure) {
    set_procedure(terminal, procedure);
    terminal.control_code[0] = 'C';
    call(terminal, reinterpret_cast<char*>(&block));
    return error_code(terminal);
  }
  std::uint16_t run_library(const std::string& procedure) {
    set_procedure(library, procedure);
    library.control_code[0] = 'C';
    call(library, screen_data);
    return error_code(library);
  }
  std::uint16_t start_terminal() {
    return start(terminal, 'N', "C:\\ZQ\\PRG\\ZQAUT", reinterpret_cast<char*>(&block));
  }

  zq::test::TestDrive drive{5};
  data_block block;
  char screen_data[sizeof(library_block)];
  screen_request terminal;
  screen_request library;
};

// The set is loaded before the front-end is made, so these errors come from the set's name or file
// and leave the stack empty.
TEST_F(Runtime, StartErrors) {
  EXPECT_EQ(start(terminal, 'N', "C:\\ZQ\\PRG\\NOSUCH", nullptr), kSetNotFound);
  EXPECT_EQ(start(terminal, 'N', "", nullptr), kSetNotFound);
  drive.write_set("ZQAUT", 10, "pause_ms = soon\n");
  EXPECT_EQ(start_terminal(), kBadSetFile);
  EXPECT_EQ(run("PUT-AVISO"), kNoSetStarted);
  // A control code other than N, S or C is refused before the data pointer is used, so nullptr
  // will do.
  terminal.control_code[0] = 'X';
  call(terminal, nullptr);
  EXPECT_EQ(error_code(terminal), kBadControlCode);
}

// Covers a name that fits no front-end and a "script:" without a path.
TEST_F(Runtime, UnknownFrontEnd) {
  ::setenv("ZQ_SCREEN", "curses", 1);
  EXPECT_EQ(start_terminal(), kBadFrontEnd);
  ::setenv("ZQ_SCREEN", "script:", 1);
  // The first failure is remembered; without the reset the second setting would not be read and
  // the check would pass for the wrong reason.
  detail::reset_runtime();
  EXPECT_EQ(start_terminal(), kBadFrontEnd);
}

// Spaces are trimmed on the right only, so a leading space makes another name, as do lower case
// and an extra letter.
TEST_F(Runtime, UnknownProcedure) {
  ASSERT_EQ(start_terminal(), 0);
  EXPECT_EQ(run("PUT-AVISOS"), kUnknownProcedure);
  EXPECT_EQ(run("TERMINA"), kUnknownProcedure);  // the terminal's set has none
  EXPECT_EQ(run(" PUT-AVISO"), kUnknownProcedure);
  EXPECT_EQ(run("put-aviso"), kUnknownProcedure);
  EXPECT_EQ(run("PUT-AVISO"), 0);
  EXPECT_EQ(error_code(terminal), 0);  // a good request clears the last error
}

// Follows a transfer from start to end: the library's set covers the terminal's, then uncovers it
// with TERMINA.
TEST_F(Runtime, LibrarySetOverTerminalsAndBack) {
  ASSERT_EQ(start_terminal(), 0);
  ASSERT_EQ(start(library, 'S', "C:\\ZQ\\PRG\\ZQXFR", screen_data), 0);
  EXPECT_EQ(run_library("PUT-AVISO"), kUnknownProcedure);  // the library's set is in front
  EXPECT_EQ(run_library("CONTA-TEMPO"), 0);
  EXPECT_EQ(run_library("TERMINA"), 0);
  // TERMINA is no prompt, so the script front-end writes nothing into the block.
  EXPECT_EQ(screen_data[0], ' ');
  EXPECT_EQ(run("PUT-AVISO"), 0);  // the terminal's set is in front again
  // A missing library set leaves the terminal's in front.
  EXPECT_EQ(start(library, 'S', "C:\\ZQ\\PRG\\NOSUCH", screen_data), kSetNotFound);
  EXPECT_EQ(run("PUT-AVISO"), 0);
  const auto lines = drive.transcript();
  // CONTA-TEMPO, TERMINA and two PUT-AVISO make four lines. The refused PUT-AVISO and the starts
  // are not recorded.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(nlohmann::json::parse(lines[0]).dump(), R"({"procedure":"CONTA-TEMPO","set":"ZQXFR"})");
  EXPECT_EQ(nlohmann::json::parse(lines[1])["procedure"], "TERMINA");
  EXPECT_EQ(nlohmann::json::parse(lines[2])["set"], "ZQAUT");
}

// An 'S' start needs no set below it. Once TERMINA has emptied the stack, a further procedure
// finds no set.
TEST_F(Runtime, LibrarySetAloneEnds) {
  ASSERT_EQ(start(library, 'S', "C:\\ZQ\\PRG\\ZQXFR", screen_data), 0);
  EXPECT_EQ(run_library("TERMINA"), 0);
  EXPECT_EQ(run_library("CONTA-TEMPO"), kNoSetStarted);
}

// The second 'N' start drops both earlier sets. TERMINA being unknown shows that the library's set
// is no longer in front.
TEST_F(Runtime, NewStartClearsTheStack) {
  ASSERT_EQ(start_terminal(), 0);
  ASSERT_EQ(start(library, 'S', "C:\\ZQ\\PRG\\ZQXFR", screen_data), 0);
  ASSERT_EQ(start_terminal(), 0);
  EXPECT_EQ(run("PUT-AVISO"), 0);
  EXPECT_EQ(run("TERMINA"), kUnknownProcedure);
}

// Walks through six prompts in script order and checks what each line leaves in the block, then
// what the transcript makes of it.
TEST_F(Runtime, ScriptAnswersGoIntoFields) {
  script(
      "INI-TELA install_provider_codes=001200340056\n"
      "GET-MEDICO provider_code=12\n"
      "GET-CPF event=G\n"
      "GET-TIPO event=5 search_type=2 search_text=\"CONSULTA M\xC3\x89""DICA\"\n"
      "GET-VETOR pick=2\n"
      "MENSAGEM event=X\n");
  ASSERT_EQ(start_terminal(), 0);
  // A leftover value, to show that a prompt overwrites the event even when its line names none.
  block.event_code[0] = 'Q';
  ASSERT_EQ(run("INI-TELA"), 0);
  // 12 characters given and 24 spaces fill the field of 36; the initial zeros do not show through.
  EXPECT_EQ(zq::view(block.install_provider_codes), "001200340056" + std::string(24, ' '));
  EXPECT_EQ(block.event_code[0], ' ');  // no event given: a space
  ASSERT_EQ(run("GET-MEDICO"), 0);
  EXPECT_EQ(zq::view(block.provider_code), "12  ");  // as written, padded
  ASSERT_EQ(run("GET-CPF"), 0);
  EXPECT_EQ(block.event_code[0], 'G');
  EXPECT_EQ(zq::view(block.entered_cpf), "00000000000");  // not named: kept
  ASSERT_EQ(run("GET-TIPO"), 0);
  EXPECT_EQ(zq::view(block.search_type), "2");
  // The two UTF-8 bytes of the accented letter become the single byte C9, so 15 characters and 25
  // spaces make 40. The literal is split because the D after C9 would be read as another hex
  // digit.
  EXPECT_EQ(zq::view(block.search_text), "CONSULTA M\xC9""DICA" + std::string(25, ' '));
  zq::put_text(zq::span(block.result_count), "002");
  // The entry with index 1 is the one that pick=2 means, as picks count from 1. The count of 002
  // above makes it a valid choice.
  zq::put_text(zq::span(block.result_list[1].result_code), "00010014");
  ASSERT_EQ(run("GET-VETOR"), 0);
  EXPECT_EQ(zq::view(block.selected_result_code), "00010014");
  EXPECT_EQ(run("PUT-NOMES"), 0);  // display procedures take no line
  ASSERT_EQ(run("MENSAGEM"), 0);
  EXPECT_EQ(block.event_code[0], 'X');
  const auto lines = drive.transcript();
  // Six prompts and the one PUT-NOMES, which is recorded although it takes no script line.
  ASSERT_EQ(lines.size(), 7u);
  const auto tipo = nlohmann::json::parse(lines[3]);
  // The transcript is UTF-8 again and drops the padding.
  EXPECT_EQ(tipo["search_text"], "CONSULTA MÉDICA");
  EXPECT_EQ(tipo["event_code"], "5");
}

}  // namespace
}  // namespace zq::screen
