// ZQREL: the billing report and the beneficiary history, read from the
// terminal's HON.DTA, which it never changes. Command line and exit
// statuses in command_line.cpp (kUsage) and docs/admin-guide.md.
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "reports.h"
#include "zq/error_report.h"
#include "zq/platform.h"
#include "zq/settings.h"

namespace {

// "YYYY-MM-DD HH:MM:SS" as "DD/MM/AAAA HH:MM".
std::string produced_text(const std::string& ts) {
  if (ts.size() < 16) return ts;
  return ts.substr(8, 2) + "/" + ts.substr(5, 2) + "/" + ts.substr(0, 4) + " " + ts.substr(11, 5);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zq::report;
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const Parsed parsed = parse_command_line(args, zq::platform::local_date());
  if (!parsed.error.empty()) {
    std::cerr << "ZQREL: " << parsed.error << "\nUse ZQREL --ajuda para ver as opções.\n";
    return kBadArguments;
  }
  if (parsed.request.kind == Kind::help) {
    std::cout << kUsage;
    return kWritten;
  }
  const zq::Settings settings = zq::load_settings();
  zq::set_log_folder(settings.paths.prg_folder);
  std::cerr << std::flush;
  return run_report(parsed.request, settings.paths, produced_text(zq::platform::local_timestamp()),
                    std::cerr);
}
