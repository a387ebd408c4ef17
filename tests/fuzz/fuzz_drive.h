// A drive folder for fuzz harnesses: made once per process (under
// $ZQ_FUZZ_TMP, or /tmp), with ZQ_DRIVE_C pointing at it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zq::fuzz {

// The host folder of drive "C:" (created with ZQ\PRG and the work folders).
const std::string& drive();
// Writes `size` bytes to a host path, replacing the file.
void write_bytes(const std::string& host_path, const std::uint8_t* data, std::size_t size);

}  // namespace zq::fuzz
