/*
 * Pins the byte layout of the record built from a confirmed line, by filling the source fields
 * with known values and reading the result back at fixed offsets.
 */
#include "confirmation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zq/field.h"

namespace zq::terminal {
namespace {

// The record fields are character arrays without a terminator, so the length must be given; a
// plain conversion to a string would read on into the next field.
std::string field(const char* data, std::size_t n) { return std::string(data, n); }

TEST(BuildConfirmedProcedure, TakesEveryFieldFromItsPlaceInTheLine) {
  request_line line;
  // With zeros as the background, the five spaces expected at offset 47 cannot have been copied
  // from unset bytes of the line.
  std::memset(&line, '0', sizeof line);
  put_text(span(line.procedure_code), "40301012");
  put_text(span(line.procedure_description), "HEMOGRAMA COMPLETO");
  put_text(span(line.beneficiary_code), "00042");
  put_text(span(line.beneficiary_flag), "3");
  put_text(span(line.provider_code), "0012");
  put_text(span(line.central_number_1), "1234567");
  put_text(span(line.central_number_2), "87654321");
  put_text(span(line.central_number_3), "135790");
  put_text(span(line.central_number_4), "99999");
  put_text(span(line.beneficiary_name), "MARIA DA SILVA");
  put_text(span(line.line_status), "");

  const confirmed_procedure p = build_confirmed_procedure(line, "20261221", "ERRO ");
  const std::string bytes(reinterpret_cast<const char*>(&p), sizeof p);
  EXPECT_EQ(bytes.substr(0, 8), "20261221");
  EXPECT_EQ(bytes.substr(8, 5), "00042");
  EXPECT_EQ(bytes.substr(13, 4), "0012");
  EXPECT_EQ(bytes.substr(17, 8), "40301012");
  EXPECT_EQ(bytes.substr(25, 1), "3");
  EXPECT_EQ(bytes.substr(26, 7), "1234567");
  EXPECT_EQ(bytes.substr(33, 8), "87654321");
  EXPECT_EQ(bytes.substr(41, 6), "135790");
  EXPECT_EQ(bytes.substr(47, 5), "     ");
  // Each offset is the sum of the widths before it: 52 + 50 = 102 for the name, 102 + 40 = 142 for
  // the mark.
  EXPECT_EQ(bytes.substr(52, 50), field(line.procedure_description, 50));
  EXPECT_EQ(bytes.substr(102, 40), field(line.beneficiary_name, 40));
  EXPECT_EQ(bytes.substr(142, 5), "ERRO ");
  EXPECT_EQ(bytes.find("99999"), std::string::npos);  // central_number_4 is never recorded

  const confirmed_procedure plain = build_confirmed_procedure(line, "20261221", "     ");
  EXPECT_EQ(field(plain.error_mark, 5), "     ");
}

}  // namespace
}  // namespace zq::terminal
