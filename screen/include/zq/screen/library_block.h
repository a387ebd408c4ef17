// The transfer library's data block for its own screen set: the
// one-character screen_data, followed by a progress line that the set
// shows while it waits in "CONTA-TEMPO" (the table update: which table,
// the bytes so far, the seconds since the download started). A blank
// progress_text shows the set's plain wait.
#pragma once

namespace zq::screen {

inline constexpr int kProgressWidth = 80;

struct library_block {
  char screen_data[1];
  char progress_text[kProgressWidth];  // Windows-1252, padded with spaces
};
static_assert(sizeof(library_block) == 81);

}  // namespace zq::screen
