/*
 * Converts between typed dates and the eight-digit form, and works out month boundaries. The two
 * parsers check shape, then digits, then ranges, and return nullopt at the first failure. The
 * month functions instead expect a date already in eight-digit form and do not validate it as a
 * whole.
 */
#include "dates.h"

#include "zq/field.h"

namespace zq::report {
namespace {

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; callers test it first.
int days_in(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

std::string yyyymmdd(int y, int m, int d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

int number(std::string_view digits) { return static_cast<int>(digits_value(digits)); }

}  // namespace

std::optional<std::string> parse_date(std::string_view t) {
  if (t.size() != 10 || t[2] != '/' || t[5] != '/') return std::nullopt;
  const std::string_view dd = t.substr(0, 2), mm = t.substr(3, 2), yyyy = t.substr(6, 4);
  if (!is_digits(dd) || !is_digits(mm) || !is_digits(yyyy)) return std::nullopt;
  const int d = number(dd), m = number(mm), y = number(yyyy);
  // The month range is tested before days_in is called, and short-circuiting keeps a month of 13
  // away from its table.
  if (y < 1900 || y > 2999 || m < 1 || m > 12 || d < 1 || d > days_in(y, m)) return std::nullopt;
  return yyyymmdd(y, m, d);
}

std::optional<Period> parse_month(std::string_view t) {
  if (t.size() != 7 || t[2] != '/') return std::nullopt;
  const std::string_view mm = t.substr(0, 2), yyyy = t.substr(3, 4);
  if (!is_digits(mm) || !is_digits(yyyy)) return std::nullopt;
  const int m = number(mm), y = number(yyyy);
  if (y < 1900 || y > 2999 || m < 1 || m > 12) return std::nullopt;
  return Period{yyyymmdd(y, m, 1), yyyymmdd(y, m, days_in(y, m))};
}

Period month_of(std::string_view date) {
  const int y = number(date.substr(0, 4)), m = number(date.substr(4, 2));
  // A month outside 1 to 12 gives a period of just that date.
  if (m < 1 || m > 12) return {std::string(date), std::string(date)};
  return {yyyymmdd(y, m, 1), yyyymmdd(y, m, days_in(y, m))};
}

std::string show_date(std::string_view d) {
  if (d.size() != 8 || !is_digits(d)) return std::string(d);
  return std::string(d.substr(6, 2)) + "/" + std::string(d.substr(4, 2)) + "/" +
         std::string(d.substr(0, 4));
}

std::string previous_month(std::string_view date) {
  int y = number(date.substr(0, 4)), m = number(date.substr(4, 2));
  // January wraps: 20260115 gives 20251201.
  if (--m < 1) {
    m = 12;
    --y;
  }
  return yyyymmdd(y, m, 1);
}

}  // namespace zq::report
