// The text of a host path in UTF-8, for what leaves the system as UTF-8
// (a file: URL). One implementation per platform.
#pragma once

#include <string>
#include <string_view>

namespace zq::platform {

std::string host_path_utf8(std::string_view host_path);

}  // namespace zq::platform
