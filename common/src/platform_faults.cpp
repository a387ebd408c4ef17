// The fault injector of the platform layer, shared by every platform's
// side: tests set it, the file services ask it before they act.
#include <atomic>

#include "zq/platform.h"

namespace zq::platform {
namespace {

std::atomic<FaultInjector*> g_injector{nullptr};

}  // namespace

void set_fault_injector(FaultInjector* injector) {
  g_injector.store(injector, std::memory_order_release);
}

Errno injected_fault(FileOp op, std::string_view host_path, std::uint64_t bytes) {
  FaultInjector* injector = g_injector.load(std::memory_order_acquire);
  return injector ? injector->fault(op, host_path, bytes) : 0;
}

}  // namespace zq::platform
