/*
 * Reads a provider's records from HON.DTA and lays out one day of them as text. recent_records
 * ties the reading together: it takes the local date, steps back with day_before and passes the
 * range to provider_records with the path from hon_path. day_text opens no file and works on
 * records already loaded. The settings behind paths() are loaded on first use and shared by later
 * calls.
 */
#include "desk_day.h"

#include "desk_grid.h"

#include <chrono>

#include "zq/field.h"
#include "zq/folder_join.h"
#include "zq/hon_reader.h"
#include "zq/platform.h"
#include "zq/text_code.h"

namespace zq::screen::desk {
namespace {


// 20261221 becomes 21/12/2026; a text of another length is shown as it came.
std::string shown_date(std::string_view d) {
  if (d.size() != 8) return std::string(d);
  return std::string(d.substr(6, 2)) + "/" + std::string(d.substr(4, 2)) + "/" + std::string(d.substr(0, 4));
}

}  // namespace

std::vector<confirmed_procedure> provider_records(const std::string& hon_path, std::string_view provider,
                                                  std::string_view from, std::string_view to,
                                                  std::string* problem) {
  std::vector<confirmed_procedure> out;
  HonReader hon(hon_path);
  const FileStatus opened = hon.open();
  if (!opened.is_ok()) {
    // problem may be null; such a caller gets an empty list for an unreadable file just as for a
    // provider without records.
    if (problem)
      *problem = opened.code() == "35" ? "HON.DTA não existe ainda"
                                       : "HON.DTA não pôde ser lido (status " + std::string(opened.code()) + ")";
    return out;
  }
  hon.select_provider(provider, from, to);
  confirmed_procedure r;
  FileStatus st;
  while ((st = hon.next(r)).is_ok()) out.push_back(r);
  // Statuses beginning with 0, 1 or 2 leave problem untouched, so a normal end of file is not
  // reported. After a failure the records read so far are still returned.
  if (problem && st.code()[0] > '2') *problem = "HON.DTA não pôde ser lido até o fim (status " + std::string(st.code()) + ")";
  return out;
}

std::string day_before(std::string_view date) {
  using namespace std::chrono;
  if (date.size() != 8 || !zq::is_digits(date)) return std::string(date);
  const year_month_day d{year{std::stoi(std::string(date.substr(0, 4)))},
                         month{static_cast<unsigned>(std::stoi(std::string(date.substr(4, 2))))},
                         day{static_cast<unsigned>(std::stoi(std::string(date.substr(6, 2))))}};
  // Going through sys_days makes the step follow the calendar: 20260301 gives 20260228, 20240301
  // gives 20240229 and 20260101 gives 20251231.
  const year_month_day b{sys_days{d} - days{1}};
  std::string out(8, '0');
  zq::put_digits(std::span<char>(out.data(), 4), static_cast<unsigned>(static_cast<int>(b.year())));
  zq::put_digits(std::span<char>(out.data() + 4, 2), static_cast<unsigned>(b.month()));
  zq::put_digits(std::span<char>(out.data() + 6, 2), static_cast<unsigned>(b.day()));
  return out;
}

std::vector<std::string> day_text(const std::vector<confirmed_procedure>& records, std::string_view provider,
                                  std::string_view date) {
  std::vector<std::string> out;
  out.push_back("Procedimentos registrados em " + shown_date(date) + " - Prestador " + std::string(provider));
  out.push_back("");
  out.push_back(text_column("Código", 9) + text_column("Descrição", 25) + text_column("Beneficiário", 21) + "Autorização");
  int count = 0;
  int errors = 0;
  for (const auto& r : records) {
    // The list may span two days, as the one from recent_records does, so date and provider are
    // both tested here.
    if (zq::view(r.run_date) != date || zq::view(r.provider_code) != provider) continue;
    ++count;
    const bool error = zq::view(r.error_mark) == "ERRO ";
    errors += error;
    const std::string numbers = error ? "ERRO SISTEMA CENTRAL"
                                      : std::string(zq::view(r.central_number_1)) + "-" +
                                            std::string(zq::view(r.central_number_2)) + "-" +
                                            std::string(zq::view(r.central_number_3));
    // The columns before the numbers take 8+1+24+1+20+1 = 55, matching the heads' 9+25+21. Numbers
    // of 7, 8 and 6 characters with two hyphens add 23, which reaches the limit of 78.
    std::string line = text_column(std::string(zq::view(r.procedure_code)), 8) + " " +
                       text_column(zq::to_utf8(zq::trim_right(zq::view(r.procedure_description))), 24) + " " +
                       text_column(zq::to_utf8(zq::trim_right(zq::view(r.beneficiary_name))), 20) + " " + numbers;
    out.push_back(line);
  }
  if (count == 0) out.push_back("(nenhum procedimento registrado neste dia)");
  out.push_back("");
  // count includes the records with ERRO, so "3 procedimentos registrados, 1 com ERRO SISTEMA
  // CENTRAL" means three in all, not four.
  std::string total = std::to_string(count) + (count == 1 ? " procedimento registrado" : " procedimentos registrados");
  if (errors > 0) total += ", " + std::to_string(errors) + " com ERRO SISTEMA CENTRAL";
  out.push_back(total);
  return out;
}

const zq::PathSettings& paths() {
  // A local static is initialised once, so a change to the installation file is not seen until the
  // program restarts.
  static const zq::PathSettings settings = zq::load_settings().paths;
  return settings;
}

std::string hon_path() { return zq::in_folder(paths().tables_folder, "HON.DTA"); }

std::string now_stamp() {
  std::string digits;
  for (char c : zq::platform::local_timestamp())
    if (zq::is_digit(c)) digits += c;
  return digits;
}

std::vector<confirmed_procedure> recent_records(const std::string& provider) {
  // Read once, so both ends of the range rest on the same day even if midnight passes during the
  // call.
  const std::string today = zq::platform::local_date();
  return provider_records(hon_path(), provider, day_before(today), today);
}

}  // namespace zq::screen::desk
