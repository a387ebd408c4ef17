#include "front_end.h"

namespace zq::screen {

// The text UI is not built yet: "tui" reports a front-end failure.
std::unique_ptr<FrontEnd> make_tui_front_end() { return nullptr; }

}  // namespace zq::screen
