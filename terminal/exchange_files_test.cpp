/*
 * Checks the pure text functions around the exchange files: how a path is put together, where the
 * reason in a status ends, and how an answer line is laid out in the result grid. No file is
 * opened, so the folders named here need not exist. The grid test builds its input lines with a
 * helper that sets just the fields the grid text depends on, plus a name.
 */
#include "exchange_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "round_trip.h"
#include "zq/field.h"

namespace zq::terminal {
namespace {

TEST(ExchangeFileName, DefaultFoldersGiveTheSeventeenCharacterLayout) {
  const PathSettings paths;
  const std::string out = exchange_file_name(paths, Box::outbox, "0012", "REQ");
  const std::string in = exchange_file_name(paths, Box::inbox, "0012", "AUT");
  EXPECT_EQ(out, "C:\\ZQ\\TX\\0012.REQ");
  EXPECT_EQ(in, "C:\\ZQ\\RX\\0012.AUT");
  ASSERT_EQ(out.size(), 17u);
  // The pieces add up to the full path: 6 + 2 + 1 + 4 + 1 + 3 = 17 characters.
  EXPECT_EQ(out.substr(0, 6), "C:\\ZQ\\");
  EXPECT_EQ(out.substr(6, 2), "TX");
  EXPECT_EQ(out.substr(8, 1), "\\");
  EXPECT_EQ(out.substr(9, 4), "0012");
  EXPECT_EQ(out.substr(13, 1), ".");
  EXPECT_EQ(out.substr(14, 3), "REQ");
}

TEST(ExchangeFileName, OtherFoldersAreTheFolderFollowedByTheName) {
  PathSettings paths;
  paths.outbox_folder = "/srv/zq/out";
  paths.inbox_folder = "D:\\TROCA\\RX\\";
  // A folder without a final separator gets one before the name, while the next one, which already
  // ends in a backslash, must not get a second.
  EXPECT_EQ(exchange_file_name(paths, Box::outbox, "0007", "AUT"), "/srv/zq/out/0007.AUT");
  EXPECT_EQ(exchange_file_name(paths, Box::inbox, "0007", "REQ"), "D:\\TROCA\\RX\\0007.REQ");
  EXPECT_EQ(exchange_name("0007", "REQ"), "0007.REQ");
}

TEST(ReasonText, EndsAtTheFirstTwoConsecutiveSpaces) {
  const struct {
    std::string status, reason;
  } cases[] = {
      {"CARENC  OUTRA COISA ", "CARENC"},
      {"SEM COBERTURA PLANO ", "SEM COBERTURA PLANO "},  // one trailing space, no pair
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
      {"  COMECA COM BRANCOS", ""},
      {"NAO AUTORIZADO      ", "NAO AUTORIZADO"},
      {"ERRO SISTEMA CENTRAL", "ERRO SISTEMA CENTRAL"},
      {"ABCDEFGHIJKLMNOPQR  ", "ABCDEFGHIJKLMNOPQR"},
  };
  for (const auto& c : cases) {
    // Guards the table itself: a status is 20 characters wide, and a miscounted literal would test
    // a text that no line can hold. In the last case the pair starts at index 18, the last place
    // where one fits.
    ASSERT_EQ(c.status.size(), 20u);
    EXPECT_EQ(reason_text(c.status), c.reason) << '"' << c.status << '"';
  }
}

request_line answer_line(const std::string& code, const std::string& description,
                         const std::string& status) {
  request_line line;
  // Zeros in the fields not set below would show up in the grid text if the wrong field were
  // taken.
  std::memset(&line, '0', sizeof line);
  put_text(span(line.procedure_code), code);
  put_text(span(line.procedure_description), description);
  put_text(span(line.beneficiary_name), "JOSE");
  put_text(span(line.line_status), status);
  return line;
}

TEST(ResultGridLine, AuthorizedLineAndReasons) {
  const std::string desc = "CONSULTA EM CONSULTORIO";
  // The description is expected at its full width, with its trailing spaces: 23 characters of text
  // and 27 spaces.
  const std::string desc50 = desc + std::string(50 - desc.size(), ' ');
  EXPECT_EQ(result_grid_line(answer_line("10101012", desc, "")), "AUTORIZADO 10101012 " + desc50);
  EXPECT_EQ(result_grid_line(answer_line("10101012", desc, "CARENC  X")),
            "CARENC 10101012 " + desc50);
  // A reason of exactly 20 characters fills the 80 characters.
  const std::string full = result_grid_line(answer_line("10101012", desc, "ABCDEFGHIJKLMNOPQRST"));
  // The reason is not padded to a column, so the line length varies with it; the longest is 20 + 1
  // + 8 + 1 + 50 = 80.
  EXPECT_EQ(full, "ABCDEFGHIJKLMNOPQRST 10101012 " + desc50);
  EXPECT_EQ(full.size(), 80u);
  // A status with two leading spaces has an empty reason.
  EXPECT_EQ(result_grid_line(answer_line("10101012", desc, "  X")), " 10101012 " + desc50);
}

}  // namespace
}  // namespace zq::terminal
