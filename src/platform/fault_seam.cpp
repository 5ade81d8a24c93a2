// The failure-injection seam every system's file calls share: one hook, set only
// by tests, that may cut a read or a write short or fail any file call.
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

bool pf_fault_refused(int op, const char* path, int64_t offset) {
    if (!g_fault_hook) return false;
    const char* name = path ? path : "";
    for (const char* c = name; *c; c++)
        if (*c == '/' || *c == '\\') name = c + 1;
    return pf_fault_allow(op, name, offset, 1) == 0;
}
