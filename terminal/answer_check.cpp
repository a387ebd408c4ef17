#include "answer_check.h"

#include <set>
#include <string>

#include "zq/field.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"
#include "zq/line_file.h"

namespace zq::terminal {

bool answer_matches_request(TerminalState& s) {
  std::set<std::string, std::less<>> codes;
  std::set<std::string, std::less<>> beneficiaries;
  {
    // A second handle on the work file, which the exchange has closed.
    KeyedFile work(s.paths.work_file_path, layouts::work_file);
    if (!work.open(OpenMode::input).is_ok()) return true;
    request_line line;
    while (work.read_next(record_bytes(line)).is_ok()) {
      codes.emplace(view(line.procedure_code));
      beneficiaries.emplace(view(line.beneficiary_code));
    }
    (void)work.close();
  }
  if (codes.empty()) return true;

  LineReader answer(s.exchange_file_name, sizeof(request_line));
  if (!answer.open().is_ok()) return true;
  bool other_beneficiary = false;
  bool coded_lines = false;
  bool requested_code = false;
  request_line line;
  while (!other_beneficiary && answer.read(record_bytes(line)).is_ok()) {
    const std::string_view code = view(line.procedure_code);
    const std::string_view beneficiary = view(line.beneficiary_code);
    if (is_digits(beneficiary) && !beneficiaries.contains(beneficiary)) other_beneficiary = true;
    if (is_digits(code)) {
      coded_lines = true;
      requested_code = requested_code || codes.contains(code);
    }
  }
  (void)answer.close();
  return !other_beneficiary && (requested_code || !coded_lines);
}

}  // namespace zq::terminal
