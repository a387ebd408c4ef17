// screen_error_code values set by the screen runtime.
#pragma once

#include <cstdint>

namespace zq::screen {

inline constexpr std::uint16_t kSetNotFound = 1;          // no definition file
inline constexpr std::uint16_t kBadSetFile = 2;           // definition file unreadable or malformed
inline constexpr std::uint16_t kUnknownProcedure = 3;     // no procedure of that name in the set
inline constexpr std::uint16_t kNoSetStarted = 4;         // "C" before any start
inline constexpr std::uint16_t kBadControlCode = 5;       // not "N", "S" or "C"
inline constexpr std::uint16_t kFrontEndFailure = 6;      // the front-end could not show the screen
inline constexpr std::uint16_t kBadFrontEnd = 7;          // ZQ_SCREEN names no front-end

}  // namespace zq::screen
