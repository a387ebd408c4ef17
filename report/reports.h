// The two reports of ZQREL, each read straight from HON.DTA (zq/hon_reader.h)
// into a writer, and the program's exit statuses.
#pragma once

#include <ostream>
#include <string>

#include "command_line.h"
#include "zq/settings.h"

namespace zq::report {

enum Exit : int {
  kWritten = 0,
  kNothingRecorded = 1,
  kBadArguments = 2,
  kHonUnreadable = 3,
  kCpfUnknown = 4,
  kOutputFailed = 5,
};

// Runs a billing report or a history; messages (Portuguese, UTF-8) go to
// `messages`. `produced` is the time shown in the heading.
int run_report(const Request& request, const PathSettings& paths, const std::string& produced,
               std::ostream& messages);

}  // namespace zq::report
