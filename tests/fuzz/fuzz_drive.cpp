/*
 * Builds one drive folder per process, points ZQ_DRIVE_C at it, and writes fuzz inputs as host
 * files. Harnesses call drive() first, so that their C: paths lead into that folder.
 */
#include "fuzz_drive.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zq::fuzz {

const std::string& drive() {
  static const std::string root = [] {
    const char* base = std::getenv("ZQ_FUZZ_TMP");
    std::filesystem::path dir = base ? base : "/tmp/zq-fuzz";
    // The process id keeps parallel fuzz jobs apart.
    dir /= std::to_string(::getpid());
    for (const char* sub : {"ZQ/PRG", "ZQ/TMP", "ZQ/TX", "ZQ/RX", "ZQ/AT", "ZQ/DTA"})
      std::filesystem::create_directories(dir / sub);
    ::setenv("ZQ_DRIVE_C", dir.c_str(), 1);
    return dir.string();
  }();
  return root;
}

void write_bytes(const std::string& host_path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace zq::fuzz
