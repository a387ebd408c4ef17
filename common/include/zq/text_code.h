// Text conversion between the system's Windows-1252 bytes and UTF-8.
// Source files are UTF-8; every text of the system's own (messages,
// notices, labels) goes through to_cp1252 once before it enters a field.
#pragma once

#include <string>
#include <string_view>

namespace zq {

// UTF-8 to Windows-1252. A character that has no Windows-1252 form becomes
// "?"; invalid UTF-8 bytes are taken as Windows-1252 bytes.
std::string to_cp1252(std::string_view utf8);
// Windows-1252 to UTF-8. The five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD.
std::string to_utf8(std::string_view cp1252);

}  // namespace zq
