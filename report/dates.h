// Dates of the report's command line and output. Inside the system a date
// is YYYYMMDD (run_date); people read and type DD/MM/AAAA.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zq::report {

// "DD/MM/AAAA" (a real calendar date, years 1900-2999) to YYYYMMDD.
std::optional<std::string> parse_date(std::string_view text);
// "MM/AAAA" to the month's first and last day, YYYYMMDD.
struct Period {
  std::string from;  // YYYYMMDD, included
  std::string to;    // YYYYMMDD, included
};
std::optional<Period> parse_month(std::string_view text);
// The month of a YYYYMMDD date.
Period month_of(std::string_view yyyymmdd);
// YYYYMMDD to "DD/MM/AAAA"; a field that is not a date stays as it is.
std::string show_date(std::string_view yyyymmdd);
// The month before the one of `yyyymmdd`'s, as its first day (YYYYMM01).
std::string previous_month(std::string_view yyyymmdd);

}  // namespace zq::report
