// Inside the Windows side of the platform layer: Windows error codes as
// the layer's errno causes (platform_win.cpp holds the one table).
#pragma once

#include <windows.h>

#include "zq/platform.h"

namespace zq::platform {

Errno win_errno(DWORD code);
// win_errno(GetLastError()).
Errno last_win_error();

}  // namespace zq::platform
