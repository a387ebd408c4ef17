// The installation form's checks, for every interactive front-end: the
// nine provider codes as typed are taken only when at least one is there,
// each is 1 to 4 digits and none is given twice.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zq::screen::desk {

inline constexpr int kProviderSlots = 9;

struct InstallCheck {
  bool ok = true;
  int field = -1;       // the field to correct (0-based), when not ok
  std::string message;  // UTF-8, when not ok
};
// `typed`: each field as typed (empty when left blank).
InstallCheck check_provider_codes(const std::array<std::string, kProviderSlots>& typed);

// The 36 characters of install_provider_codes: each code zero-filled to 4
// digits, a blank field as "0000". Only for codes that passed the check.
std::string provider_codes_field(const std::array<std::string, kProviderSlots>& typed);

}  // namespace zq::screen::desk
