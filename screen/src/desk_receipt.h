// The receipt of one confirmation, built by an interactive front-end from
// what it was shown (the answer's verdicts, the "Erro ao gravar
// procedimento" messages) and from HON.DTA as it was before and after the
// confirmation; the terminal's own screen requests stay as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "desk_grid.h"
#include "zq/records.h"

namespace zq::screen::desk {

struct ReceiptLine {
  std::string code;
  std::string description;  // Windows-1252
  bool recorded = false;    // GRAVADO: a new record of HON.DTA without the error mark
  std::string why;          // UTF-8, when not recorded
  std::string numbers;      // the authorization numbers, "1234567-12345678-123456"
};

struct Receipt {
  std::string provider;
  std::string beneficiary_name;  // Windows-1252
  std::string when;              // "21/12/2026 05:12"
  std::vector<ReceiptLine> lines;
  int recorded() const;
};

// What a front-end follows of one confirmation.
class ConfirmationWatch {
 public:
  // The person confirmed: the lines of the answer as the grid showed them,
  // and HON.DTA's records as they were just before.
  void start(std::string_view provider, std::string_view beneficiary_name,
             const std::vector<GridRow>& answer, std::vector<confirmed_procedure> before);
  bool active() const { return active_; }
  // A message the terminal showed meanwhile; "Erro ao gravar procedimento:
  // CODE" marks that code.
  void message(std::string_view cp1252_text);
  // The confirmation ended: HON.DTA's records now, and the date and time
  // to print. The watch is over after this.
  Receipt finish(const std::vector<confirmed_procedure>& after, std::string_view when);

 private:
  bool active_ = false;
  std::string provider_;
  std::string beneficiary_name_;
  std::vector<GridRow> answer_;
  std::vector<confirmed_procedure> before_;
  std::vector<std::string> central_errors_;
};

// The receipt as lines of text (UTF-8, at most 78 columns), for the screen,
// the file and the printer alike.
std::vector<std::string> receipt_text(const Receipt& receipt);

// The receipt's file name: "RECYYYYMMDD-HHMMSS-PPPP.TXT" from `stamp`
// ("YYYYMMDDHHMMSS") and the provider.
std::string receipt_file_name(const Receipt& receipt, std::string_view stamp);

// Writes the receipt in Windows-1252 with CR LF line ends into `folder`
// (a system path such as "C:\\ZQ\\REC\\", created when missing). The file's
// system path, or empty with `why` (UTF-8) set.
std::string save_receipt(const Receipt& receipt, const std::string& folder, std::string_view stamp,
                         std::string& why);

// "21/12/2026 05:12" from "YYYYMMDDHHMMSS".
std::string shown_date_time(std::string_view stamp);

}  // namespace zq::screen::desk
