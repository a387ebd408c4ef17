// The front-end-neutral desk logic: verdict summary and kept verdicts, the
// grid's typed codes, result titles, the installation checks, the guards'
// defaults and the receipt of a confirmation.
#include <gtest/gtest.h>

#include <cstring>

#include "desk_grid.h"
#include "desk_install.h"
#include "desk_questions.h"
#include "desk_receipt.h"
#include "desk_search.h"
#include "zq/field.h"

namespace zq::screen::desk {
namespace {

// Builds a row as if split_grid_line had succeeded, so the tests can set verdicts without
// composing grid lines.
GridRow row(const std::string& code, const std::string& verdict, const std::string& description = "X") {
  GridRow r;
  r.split = true;
  r.code = code;
  r.verdict = verdict;
  r.description = description;
  return r;
}

// The refusal follows sixteen authorized rows at indexes 0 to 15, so first_refused must be the
// index 16 and not a count of refusals.
TEST(Verdicts, SummaryCountsAndFirstRefusal) {
  std::vector<GridRow> rows;
  for (int i = 0; i < 16; ++i) rows.push_back(row("7070" + std::to_string(1000 + i), "AUTORIZADO"));
  rows.push_back(row("70709999", "CARENCIA"));
  const VerdictSummary s = summarise(rows);
  EXPECT_EQ(s.authorized, 16);
  EXPECT_EQ(s.refused, 1);
  EXPECT_EQ(s.first_refused, 16);
  EXPECT_EQ(summary_text(s), "16 autorizados, 1 recusado");
  EXPECT_EQ(summary_text(summarise({row("1", "AUTORIZADO")})), "1 autorizado, nenhum recusado");
  // A zero count takes "nenhum" with the singular noun, on either side of the comma.
  EXPECT_EQ(summary_text(summarise({row("1", "A B"), row("2", "SEM COBERTURA")})), "nenhum autorizado, 2 recusados");
  // A row without a verdict is counted on neither side, which is how a grid before its answer gets
  // no summary.
  EXPECT_FALSE(summarise({row("1", "")}).any());
}

// One memory goes through the whole sequence, so each step depends on the verdicts left by the one
// before.
TEST(Verdicts, KeptForTheRequestFormAndReplacedByTheNextAnswer) {
  VerdictMemory memory;
  std::vector<GridRow> answer = {row("00040301", "AUTORIZADO"), row("70707278", "CARENCIA")};
  memory.take(answer);
  // After "N": the same lines without verdicts, and one added since.
  std::vector<GridRow> again = {row("00040301", ""), row("70707200", ""), row("70707278", "")};
  // No row carries a verdict here, so take fills them in by code: position 1 is new to the memory
  // and stays blank, although the refused line has moved from 1 to 2.
  memory.take(again);
  EXPECT_EQ(again[0].verdict, "AUTORIZADO");
  EXPECT_TRUE(again[0].verdict_kept);
  EXPECT_EQ(again[1].verdict, "");
  EXPECT_EQ(again[2].verdict, "CARENCIA");
  // Kept verdicts count like fresh ones, and the blank row still takes up an index.
  EXPECT_EQ(summarise(again).first_refused, 2);
  // The same code is now authorized, so the CARENCIA kept from the first answer must not come
  // back.
  std::vector<GridRow> next = {row("70707278", "AUTORIZADO")};
  memory.take(next);
  std::vector<GridRow> shown = {row("70707278", "")};
  memory.take(shown);
  EXPECT_EQ(shown[0].verdict, "AUTORIZADO");
  // After forget the same code finds nothing, as is needed when another beneficiary comes on
  // screen.
  memory.forget();
  std::vector<GridRow> fresh = {row("70707278", "")};
  memory.take(fresh);
  EXPECT_EQ(fresh[0].verdict, "");
}

TEST(Search, TypedCodes) {
  struct Case {
    const char* typed;
    char type;
    const char* digits;
  };
  // The near misses matter most: the TUSS digits without punctuation, or with only the last dash
  // left out, are searched as AMB, while a trailing space does not spoil the TUSS form.
  const Case cases[] = {
      {"40301", '1', "40301"},         {"4.03.01", '1', "40301"},
      {"70707278", '1', "70707278"},   {"1.01.01.01-2", '3', "10101012"},
      {"10101012", '1', "10101012"},   {"1.01.01.012", '1', "10101012"},
      {"1.01.01.01-2 ", '3', "10101012"},
  };
  for (const auto& c : cases) {
    const TypedCode code = classify_typed_code(c.typed);
    EXPECT_EQ(code.search_type, c.type) << c.typed;
    EXPECT_EQ(code.digits, c.digits) << c.typed;
  }
  EXPECT_TRUE(is_code_character('7'));
  EXPECT_TRUE(is_code_character('-'));
  EXPECT_FALSE(is_code_character('a'));
}

TEST(Search, TitlesAndMisses) {
  EXPECT_EQ(result_count_text(1), "1 procedimento");
  EXPECT_EQ(result_count_text(3), "3 procedimentos");
  EXPECT_EQ(result_count_text(100), "100 primeiros");
  // Lower case alone is no sign of the second search, since the typed text is raised to upper case
  // before the comparison.
  EXPECT_FALSE(found_ignoring_accents("consulta em", "CONSULTA EM DOMIC\xCDLIO"));
  EXPECT_FALSE(found_ignoring_accents("CONSULTA EM CONSULT\xD3", "CONSULTA EM CONSULT\xD3RIO"));
  // The typed O meets the accented \xD3 in the description, so the prefix differs and the result
  // must have come from the search that ignores accents.
  EXPECT_TRUE(found_ignoring_accents("CONSULTA EM CONSULTO", "CONSULTA EM CONSULT\xD3RIO"));
  EXPECT_EQ(nothing_found_text('1', "12345"), "Código AMB inexistente");
  EXPECT_EQ(nothing_found_text('2', "xyz  "), "Nenhum procedimento começa com XYZ");
}

// The expected field is 0-based, while the messages number the providers from 1.
TEST(Install, ProviderCodes) {
  using Codes = std::array<std::string, kProviderSlots>;
  struct Case {
    const char* what;
    Codes typed;
    bool ok;
    int field;
  };
  // Slots left out of an initializer are empty strings, that is, blank fields. In "typed twice"
  // the later field, 2, is the one to correct, and an entirely blank form points at field 0.
  const Case cases[] = {
      {"one provider", {"12"}, true, -1},
      {"three, gaps between", {"12", "", "34", "", "", "", "", "", "9999"}, true, -1},
      {"every field blank", {}, false, 0},
      {"typed twice", {"12", "34", "0012"}, false, 2},
      {"zero code", {"", "0"}, false, 1},
      {"five digits", {"12345"}, false, 0},
      {"not digits", {"12a"}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const InstallCheck check = check_provider_codes(c.typed);
    EXPECT_EQ(check.ok, c.ok);
    EXPECT_EQ(check.field, c.field);
    // A message must be there exactly when the check fails.
    EXPECT_EQ(check.message.empty(), c.ok) << check.message;
  }
  // Three slots give 12 characters and the six blank ones 24 zeros, 36 in all; the gap in the
  // second slot keeps its place.
  EXPECT_EQ(provider_codes_field({"12", "", "34"}), "001200000034" + std::string(24, '0'));
  EXPECT_EQ(check_provider_codes({"12", "34", "0012"}).message,
            "Prestador 3: o código 0012 já foi digitado (prestador 1)");
}

TEST(Questions, WorkIsKeptUnlessAskedToGo) {
  EXPECT_FALSE(closing_list_asks(0));
  EXPECT_TRUE(closing_list_asks(1));
  // Covers the question with and without a list, since the default must not depend on there being
  // work to lose.
  for (const Question& q : {close_list_question(3), leave_question(0), leave_question(2)})
    EXPECT_FALSE(q.default_yes) << q.title;
  EXPECT_EQ(leave_question(2).lines.front(), "A lista de 2 procedimentos será descartada.");
  // With no list the warning about discarding it is left out and one line remains.
  EXPECT_EQ(leave_question(0).lines.size(), 1u);
}

// `numbers` holds the three authorization numbers run together, 7 + 8 + 6 = 21 digits, and must be
// at least 15 long or substr throws.
confirmed_procedure record(const std::string& code, const std::string& mark, const std::string& numbers) {
  confirmed_procedure r;
  // Fields not set below stay as spaces instead of indeterminate bytes, which key_of could
  // otherwise compare.
  std::memset(&r, ' ', sizeof r);
  put_text(span(r.run_date), "20261221");
  put_text(span(r.beneficiary_code), "04711");
  put_text(span(r.provider_code), "0012");
  put_text(span(r.procedure_code), code);
  put_text(span(r.beneficiary_flag), "1");
  put_text(span(r.central_number_1), numbers.substr(0, 7));
  put_text(span(r.central_number_2), numbers.substr(7, 8));
  put_text(span(r.central_number_3), numbers.substr(15, 6));
  put_text(span(r.beneficiary_name), "MARIA");
  put_text(span(r.error_mark), mark);
  return r;
}

// The five rows reach the five outcomes of finish in turn: recorded, already there, refused,
// central error, and no record at all. The name is given with trailing spaces to show that padding
// does not prevent a match.
TEST(Receipt, EveryLineOfTheConfirmationWithItsOutcome) {
  const std::string n = "123456712345678123456";
  ConfirmationWatch watch;
  // 70707100 was recorded earlier today: the same key is not stored again.
  watch.start("0012", "MARIA  ",
              {row("00040301", "AUTORIZADO", "HEMOGRAMA"), row("70707100", "AUTORIZADO"),
               row("70707278", "CARENCIA"), row("70707340", "AUTORIZADO"), row("70707400", "AUTORIZADO")},
              {record("70707100", "     ", n)});
  EXPECT_TRUE(watch.active());
  // This code is also marked "ERRO " in its record below, so both signs of a central error agree.
  watch.message("Erro ao gravar procedimento: 70707340");
  // The 70707100 record is built exactly as the one given to start, so its key counts as old;
  // 70707400 has no record on either side.
  const Receipt r = watch.finish({record("00040301", "     ", n), record("70707100", "     ", n),
                                  record("70707340", "ERRO ", "000000000000000000000")},
                                 "21/12/2026 05:12");
  EXPECT_FALSE(watch.active());
  ASSERT_EQ(r.lines.size(), 5u);
  EXPECT_TRUE(r.lines[0].recorded);
  EXPECT_EQ(r.lines[0].numbers, "1234567-12345678-123456");
  EXPECT_EQ(r.lines[1].why, "já registrado hoje; não gravado de novo");
  EXPECT_EQ(r.lines[2].why, "recusado: CARENCIA");
  EXPECT_EQ(r.lines[3].why, "ERRO SISTEMA CENTRAL");
  EXPECT_EQ(r.lines[4].why, "fora da resposta da central ou não pôde ser gravado");
  EXPECT_EQ(r.recorded(), 1);
  const auto text = receipt_text(r);
  EXPECT_EQ(text[0], "Recibo de confirmação - Prestador 0012 - 21/12/2026 05:12");
  // Index 4 is the first procedure, after the title, the beneficiary, a blank line and the column
  // headings.
  EXPECT_EQ(text[4], "00040301 HEMOGRAMA                         GRAVADO     1234567-12345678-123456");
  // The totals are last but one because the central error adds the advice about the manual form
  // after them.
  EXPECT_EQ(text[text.size() - 2], "1 gravado, 4 não gravados");
  for (const auto& line : text) {
    std::size_t columns = 0;
    // Counts characters by skipping continuation bytes, since accented letters take two bytes but
    // one column.
    for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 78u) << line;
  }
  EXPECT_EQ(receipt_file_name(r, "20261221051230"), "REC20261221-051230-0012.TXT");
  EXPECT_EQ(shown_date_time("20261221051230"), "21/12/2026 05:12");
}

}  // namespace
}  // namespace zq::screen::desk
