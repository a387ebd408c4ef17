// The 400-byte request passed with every call to the screen runtime.
// Positions in comments are 1-based. Binary fields are byte arrays with the
// byte order each one states, so the layout is the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zq::screen {

struct screen_request {
  unsigned char layout_version[4];     // 1-4, most significant byte first
  unsigned char interface_version[1];  // 5
  unsigned char unused_6[1];           // 6
  unsigned char screen_error_code[2];  // 7-8, least significant byte first
  unsigned char unused_9[88];          // 9-96
  char control_code[1];                // 97: "N" start, "S" start over, "C" continue
  char unused_98[3];                   // 98-100
  char procedure_name[32];             // 101-132
  char unused_133[12];                 // 133-144
  char set_name[256];                  // 145-400
};

static_assert(sizeof(screen_request) == 400);
static_assert(offsetof(screen_request, interface_version) == 4);
static_assert(offsetof(screen_request, screen_error_code) == 6);
static_assert(offsetof(screen_request, control_code) == 96);
static_assert(offsetof(screen_request, procedure_name) == 100);
static_assert(offsetof(screen_request, set_name) == 144);

// Clears every field (binary zeros, text spaces) and sets the two versions.
void clear_request(screen_request& request, std::uint32_t layout_version,
                   std::uint8_t interface_version);
std::uint16_t error_code(const screen_request& request);
void set_error_code(screen_request& request, std::uint16_t code);
void set_procedure(screen_request& request, std::string_view name);
void set_set_name(screen_request& request, std::string_view name);

}  // namespace zq::screen
