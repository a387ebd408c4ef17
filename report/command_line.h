// ZQREL's command line (Portuguese; the usage text below is what
// "ZQREL --ajuda" prints, and docs/admin-guide.md explains it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zq::report {

enum class Kind { billing, history, help };
enum class Format { text, csv, html, pdf };

struct Request {
  Kind kind = Kind::help;
  std::string provider;          // 4 digits; empty: every provider (billing)
  std::string from = "00000000";  // YYYYMMDD, included
  std::string to = "99999999";    // YYYYMMDD, included
  bool period_given = false;      // --mes, --de or --ate
  std::string beneficiary_code;  // 5 digits (history)
  std::string cpf;               // 11 digits (history, found in BEN.DTA)
  Format format = Format::text;
  std::string output;  // host or system path; empty: standard output
};

// The request, or the reason (Portuguese, UTF-8) why the arguments make
// none. `today` (YYYYMMDD) gives the billing report's default month.
struct Parsed {
  Request request;
  std::string error;  // empty: request is valid
};
Parsed parse_command_line(const std::vector<std::string>& args, std::string_view today);

// The usage text (UTF-8).
extern const char* const kUsage;

}  // namespace zq::report
