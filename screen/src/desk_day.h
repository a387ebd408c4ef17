// The desk's read-only views of HON.DTA, the record of confirmed
// procedures: one provider's records over a few days (for the receipt's
// before-and-after and the day's view), and the day's view as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zq/records.h"
#include "zq/settings.h"

namespace zq::screen::desk {

// The provider's records from `from` to `to` (YYYYMMDD), in the order
// HON.DTA gives them. An absent or unreadable file gives none, with
// `problem` (UTF-8) saying so.
std::vector<confirmed_procedure> provider_records(const std::string& hon_path, std::string_view provider,
                                                  std::string_view from, std::string_view to,
                                                  std::string* problem = nullptr);

// The day before `date` (YYYYMMDD): a run that went past midnight records
// under the date it started with.
std::string day_before(std::string_view date);

// The day's view: a title, column heads and one line for each record of
// `date` (UTF-8, at most 78 columns).
std::vector<std::string> day_text(const std::vector<confirmed_procedure>& records, std::string_view provider,
                                  std::string_view date);

// Where the desk's files are: read once from the installation file.
const zq::PathSettings& paths();
std::string hon_path();
// The local time as "YYYYMMDDHHMMSS".
std::string now_stamp();
// The provider's records of today and yesterday (for a receipt's
// before-and-after).
std::vector<confirmed_procedure> recent_records(const std::string& provider);

}  // namespace zq::screen::desk
