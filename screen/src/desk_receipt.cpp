/*
 * Works out what became of each line of a confirmed answer and prints it as a receipt.
 * ConfirmationWatch is used in the order start, message, finish: start copies the answer and the
 * earlier records, message gathers the codes the central failed on, and finish compares the
 * records before and after to give each line one outcome. receipt_text lays the Receipt out, and
 * save_receipt writes those same lines to a file.
 */
#include "desk_receipt.h"

#include <algorithm>
#include <cstring>

#include "zq/field.h"
#include "zq/line_file.h"
#include "zq/platform.h"
#include "zq/text_code.h"

namespace zq::screen::desk {
namespace {

// Plain ASCII, so it matches byte for byte in the terminal's Windows-1252 text.
constexpr std::string_view kCentralError = "Erro ao gravar procedimento: ";
constexpr std::size_t kKeyWidth = 26;  // HON.DTA's prime key, positions 1-26

// Takes the key as the raw leading bytes of the record, so it depends on the field order and sizes
// of confirmed_procedure.
std::string key_of(const confirmed_procedure& r) { return std::string(reinterpret_cast<const char*>(&r), kKeyWidth); }

bool belongs(const confirmed_procedure& r, std::string_view provider, std::string_view name,
             std::string_view code) {
  // The name is compared without trailing spaces because the record field is padded and the stored
  // name is already trimmed.
  return zq::view(r.provider_code) == provider && zq::view(r.procedure_code) == code &&
         zq::trim_right(zq::view(r.beneficiary_name)) == zq::trim_right(name);
}

std::string numbers_of(const confirmed_procedure& r) {
  return std::string(zq::view(r.central_number_1)) + "-" + std::string(zq::view(r.central_number_2)) + "-" +
         std::string(zq::view(r.central_number_3));
}


}  // namespace

int Receipt::recorded() const {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const ReceiptLine& l) { return l.recorded; }));
}

void ConfirmationWatch::start(std::string_view provider, std::string_view beneficiary_name,
                              const std::vector<GridRow>& answer, std::vector<confirmed_procedure> before) {
  active_ = true;
  provider_ = std::string(provider);
  beneficiary_name_ = std::string(zq::trim_right(beneficiary_name));
  answer_ = answer;
  before_ = std::move(before);
  central_errors_.clear();
}

void ConfirmationWatch::message(std::string_view text) {
  if (!active_ || text.substr(0, kCentralError.size()) != kCentralError) return;
  // Trimmed because finish looks for an exact match with the row's code.
  central_errors_.emplace_back(zq::trim_right(text.substr(kCentralError.size())));
}

Receipt ConfirmationWatch::finish(const std::vector<confirmed_procedure>& after, std::string_view when) {
  active_ = false;
  Receipt receipt;
  receipt.provider = provider_;
  receipt.beneficiary_name = beneficiary_name_;
  receipt.when = std::string(when);
  for (const GridRow& row : answer_) {
    if (!row.split) continue;
    ReceiptLine line;
    line.code = row.code;
    line.description = row.description;
    const bool central_error =
        std::find(central_errors_.begin(), central_errors_.end(), row.code) != central_errors_.end();
    const confirmed_procedure* fresh = nullptr;
    bool there_before = false;
    for (const auto& r : after) {
      if (!belongs(r, provider_, beneficiary_name_, row.code)) continue;
      const bool old = std::any_of(before_.begin(), before_.end(),
                                   [&](const confirmed_procedure& b) { return key_of(b) == key_of(r); });
      // A record whose key existed at the start proves only an earlier recording; a new key shows
      // that this confirmation wrote it.
      if (old)
        there_before = true;
      else
        fresh = &r;
    }
    // The order of these tests sets the precedence: a refusal comes first, and an error reported
    // by message or by the record's mark outweighs the new record itself, so a marked record never
    // counts as recorded.
    if (is_refusal(row)) {
      line.why = "recusado: " + zq::to_utf8(row.verdict);
    } else if (central_error || (fresh && zq::view(fresh->error_mark) == "ERRO ")) {
      line.why = "ERRO SISTEMA CENTRAL";
    } else if (fresh) {
      line.recorded = true;
      line.numbers = numbers_of(*fresh);
    } else if (there_before) {
      line.why = "já registrado hoje; não gravado de novo";
    } else {
      line.why = "fora da resposta da central ou não pôde ser gravado";
    }
    receipt.lines.push_back(std::move(line));
  }
  return receipt;
}

std::vector<std::string> receipt_text(const Receipt& r) {
  std::vector<std::string> out;
  out.push_back("Recibo de confirmação - Prestador " + r.provider + " - " + r.when);
  out.push_back("Beneficiário: " + zq::to_utf8(r.beneficiary_name));
  out.push_back("");
  out.push_back(text_column("Código", 9) + text_column("Descrição", 34) + text_column("Situação", 12) + "Autorização");
  for (const ReceiptLine& l : r.lines) {
    // The description is cut at 33 and followed by a space, so a long one can't touch the status.
    // The columns add up to 9 + 34 + 12 = 55, and the 23 characters of the numbers end the line at
    // 78.
    out.push_back(text_column(l.code, 9) + text_column(zq::to_utf8(l.description), 33) + " " +
                  text_column(l.recorded ? "GRAVADO" : "NÃO GRAVADO", 12) + l.numbers);
    while (!out.back().empty() && out.back().back() == ' ') out.back().pop_back();
    if (!l.why.empty()) out.push_back(std::string(9, ' ') + "motivo: " + l.why);
  }
  out.push_back("");
  const int recorded = r.recorded();
  const int not_recorded = static_cast<int>(r.lines.size()) - recorded;
  out.push_back(std::to_string(recorded) + (recorded == 1 ? " gravado, " : " gravados, ") +
                std::to_string(not_recorded) + (not_recorded == 1 ? " não gravado" : " não gravados"));
  // Compares with the exact text finish puts in why; change both together or the advice line
  // disappears.
  if (not_recorded > 0 && std::any_of(r.lines.begin(), r.lines.end(), [](const ReceiptLine& l) {
        return l.why == "ERRO SISTEMA CENTRAL";
      }))
    out.push_back("Solicite guia manual dos procedimentos com ERRO SISTEMA CENTRAL.");
  return out;
}

std::string shown_date_time(std::string_view s) {
  // Too short to hold the minutes: returned as it came. Seconds, when present, are dropped.
  if (s.size() < 12) return std::string(s);
  return std::string(s.substr(6, 2)) + "/" + std::string(s.substr(4, 2)) + "/" + std::string(s.substr(0, 4)) +
         " " + std::string(s.substr(8, 2)) + ":" + std::string(s.substr(10, 2));
}

std::string receipt_file_name(const Receipt& r, std::string_view stamp) {
  // The stamp needs at least its 8 date characters, since substr(8) throws on a shorter string.
  const std::string s(stamp.substr(0, 14));
  return "REC" + s.substr(0, 8) + "-" + s.substr(8) + "-" + r.provider + ".TXT";
}

std::string save_receipt(const Receipt& r, const std::string& folder, std::string_view stamp, std::string& why) {
  if (!platform::file_exists(folder) && platform::create_folder(folder) != 0) {
    why = "a pasta " + folder + " não pôde ser criada";
    return "";
  }
  // A folder given with or without its final backslash leads to the same path.
  const std::string path = folder + (folder.empty() || folder.back() == '\\' ? "" : "\\") + receipt_file_name(r, stamp);
  LineWriter file(path);
  if (!file.open().is_ok()) {
    why = "o arquivo " + path + " não pôde ser criado";
    return "";
  }
  bool ok = true;
  // The write stands before "&& ok" so that it runs for the remaining lines even after a failure;
  // in the same way the file is closed whatever happened, and one failed step is enough to report
  // the whole receipt as not written.
  for (const auto& l : receipt_text(r)) ok = file.write(zq::to_cp1252(l)).is_ok() && ok;
  ok = file.close().is_ok() && ok;
  if (!ok) {
    why = "o arquivo " + path + " não pôde ser gravado";
    return "";
  }
  return path;
}

}  // namespace zq::screen::desk
