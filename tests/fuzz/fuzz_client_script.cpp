// The client's script parser over arbitrary text.
#include <cstdint>
#include <string_view>

#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The view is not zero-terminated and may hold NUL bytes.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zq::client::Script script = zq::client::parse_script(text);
  // Describing the commands sends the parsed values through the formatter too.
  for (const auto& command : script.commands) (void)zq::client::describe_command(command);
  return 0;
}
