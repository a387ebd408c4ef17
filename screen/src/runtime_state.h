// For the runtime's own tests: forget every started set and the front-end,
// so that one test process can try several ZQ_SCREEN settings.
#pragma once

namespace zq::screen::detail {

void reset_runtime();

}  // namespace zq::screen::detail
