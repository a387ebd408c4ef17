// The report's outputs. The billing report and the history hand their
// records to a ReportWriter one at a time, as they are read, so no output
// holds more than one line; totals arrive at the end. Texts given to a
// writer are UTF-8; record fields are the system's Windows-1252.
//
//   begin(heading)
//   { group(title)  line(record)...  group_end(label, count) }...
//   summary(totals)  end()
//
// The history has one group without a title; the CSV gives the lines only
// (docs/formats.md), text and HTML everything.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "zq/records.h"

namespace zq::report {

// Procedures confirmed by the central, and those recorded with "ERRO"
// (the central failed to record them: a manual guide is needed).
struct Count {
  std::uint64_t confirmed = 0;
  std::uint64_t errors = 0;
  void add(const confirmed_procedure& p);
};

bool has_error_mark(const confirmed_procedure& p);

struct ProviderTotal {
  std::string code;
  Count count;
};
struct ProcedureTotal {
  std::string code;         // Windows-1252, as recorded
  std::string description;  // Windows-1252, trailing spaces removed
  Count count;
};
struct Summary {
  std::vector<ProviderTotal> providers;    // ascending code; empty for a history
  std::vector<ProcedureTotal> procedures;  // ascending code; empty for a history
  Count all;
};

struct Heading {
  std::string title;               // "Faturamento", "Histórico do beneficiário"
  std::vector<std::string> lines;  // period, provider, beneficiary...
  std::string produced;            // "21/12/2026 05:40"
};

class ReportWriter {
 public:
  virtual ~ReportWriter() = default;
  virtual void begin(const Heading& heading) = 0;
  virtual void group(std::string_view title) = 0;
  virtual void line(const confirmed_procedure& p) = 0;
  virtual void group_end(std::string_view label, const Count& count) = 0;
  virtual void summary(const Summary& totals) = 0;
  virtual void end() = 0;
};

// The writer of a format (html also for pdf) onto `out`.
std::unique_ptr<ReportWriter> make_writer(Format format, std::ostream& out);

// Field helpers shared by the writers: a field without its trailing
// spaces; a count in Portuguese ("1 procedimento", "3 procedimentos").
std::string_view field_text(std::string_view field);
std::string count_text(std::uint64_t n, std::string_view one, std::string_view many);

}  // namespace zq::report
