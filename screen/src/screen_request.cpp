/*
 * Fills and reads the fixed-layout request that a program passes to the runtime. The two numbers
 * are stored byte by byte, so the host's byte order plays no part, and they run in opposite
 * directions: the layout version has its most significant byte first, the error code its least
 * significant.
 */
#include "zq/screen/screen_request.h"

#include <cstring>

#include "zq/field.h"

namespace zq::screen {

void clear_request(screen_request& request, std::uint32_t layout_version,
                   std::uint8_t interface_version) {
  // Has to come before the fills: it zeroes the numbers and the error code, and the text fields
  // then get their spaces on top.
  std::memset(&request, 0, sizeof request);
  zq::fill(span(request.control_code), ' ');
  zq::fill(span(request.unused_98), ' ');
  zq::fill(span(request.procedure_name), ' ');
  zq::fill(span(request.unused_133), ' ');
  zq::fill(span(request.set_name), ' ');
  // Version 7 is stored as 0, 0, 0, 7.
  request.layout_version[0] = static_cast<unsigned char>(layout_version >> 24);
  request.layout_version[1] = static_cast<unsigned char>(layout_version >> 16);
  request.layout_version[2] = static_cast<unsigned char>(layout_version >> 8);
  request.layout_version[3] = static_cast<unsigned char>(layout_version);
  request.interface_version[0] = interface_version;
}

std::uint16_t error_code(const screen_request& request) {
  return static_cast<std::uint16_t>(request.screen_error_code[0] |
                                    (request.screen_error_code[1] << 8));
}

void set_error_code(screen_request& request, std::uint16_t code) {
  // 0x1234 is stored as 34, 12, and error_code puts it together again.
  request.screen_error_code[0] = static_cast<unsigned char>(code & 0xFF);
  request.screen_error_code[1] = static_cast<unsigned char>(code >> 8);
}

void set_procedure(screen_request& request, std::string_view name) {
  zq::put_text(span(request.procedure_name), name);
}

void set_set_name(screen_request& request, std::string_view name) {
  zq::put_text(span(request.set_name), name);
}

}  // namespace zq::screen
