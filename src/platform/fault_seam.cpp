// The failure-injection seam every system's file calls share: one hook, set only
// by tests, that may cut a read or a write short or fail it.
#include "platform/platform.h"

namespace {

pf_fault_fn g_fault_hook = nullptr;

}  // namespace

void pf_fault_set(pf_fault_fn hook) { g_fault_hook = hook; }

int32_t pf_fault_allow(int op, const char* name, int64_t offset, int32_t count) {
    if (!g_fault_hook || count <= 0) return count;
    int32_t allowed = g_fault_hook(op, name ? name : "", offset, count);
    return allowed < 0 ? 0 : allowed > count ? count : allowed;
}
