// The receipt of one confirmation, as the screen sees it happen: the
// lines shown when the confirmation was asked for, each central error
// message ("Erro ao gravar procedimento: " and a code) and the closing
// message. A line is recorded when it was authorized and no error came
// for its code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zq::screen::web {

struct ReceiptLine {
  std::string code;         // 8 digits
  std::string description;  // Windows-1252
  std::string verdict;      // Windows-1252: "AUTORIZADO" or the reason
  bool central_error = false;
};

class Receipt {
 public:
  // The operator confirmed the lines on screen (`grid` and `codes` as the
  // grid shows them).
  void start(std::string provider, std::string name, std::string text,
             const std::vector<std::string>& grid, const std::vector<std::string>& codes);
  // A message shown while the confirmation runs; true when it closed the
  // confirmation (the receipt is complete then).
  bool message(std::string_view cp1252_text, std::string when);
  bool confirming() const { return confirming_; }
  bool complete() const { return complete_; }
  // A new beneficiary: the receipt of the one before stays printable
  // until the next confirmation starts.
  nlohmann::json to_json() const;

 private:
  bool confirming_ = false;
  bool complete_ = false;
  std::string provider_, name_, text_, when_, closing_;
  std::vector<ReceiptLine> lines_;
};

}  // namespace zq::screen::web
