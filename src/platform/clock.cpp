// The game's clock: the system's time, or a test clock that tests set and move
// by hand so that time-outs and days pass without waiting.
#include "platform/platform.h"
#include "platform/system_calls.h"

#include <climits>

namespace {

// The test clock: on, its Unix time in milliseconds, and its tick.
bool g_fake_on = false;
int64_t g_fake_unix_ms = 0;
uint32_t g_fake_tick = 0;

}  // namespace

void plat_clock_set(int32_t t) {
    if (!g_fake_on) g_fake_tick = sys_tick_ms();
    g_fake_on = true;
    g_fake_unix_ms = static_cast<int64_t>(t) * 1000;
}

void plat_clock_advance_ms(int64_t ms) {
    if (!g_fake_on || ms <= 0) return;
    g_fake_unix_ms += ms;
    g_fake_tick += static_cast<uint32_t>(ms);  // the tick wraps, as the real one does
}

void plat_clock_advance(int32_t secs) {
    plat_clock_advance_ms(static_cast<int64_t>(secs) * 1000);
}

void plat_clock_real() {
    g_fake_on = false;
}

int plat_clock_is_set() {
    return g_fake_on ? 1 : 0;
}

int32_t plat_now() {
    const int64_t t = g_fake_on ? g_fake_unix_ms / 1000 : sys_unix_seconds();
    // The game stores 32-bit seconds; past 2038 the clock stands still rather
    // than jumping back to 1901.
    if (t > INT32_MAX) return INT32_MAX;
    if (t < 0) return 0;
    return static_cast<int32_t>(t);
}

uint32_t plat_ms() {
    return g_fake_on ? g_fake_tick : sys_tick_ms();
}

void plat_sleep(int32_t ms) {
    if (g_fake_on) {
        plat_clock_advance_ms(ms);
        sys_sleep_ms(0);
        return;
    }
    sys_sleep_ms(ms);
}

int32_t plat_today() {
    int y = 0, m = 0, d = 0;
    plat_localtime(plat_now(), &y, &m, &d, nullptr, nullptr, nullptr);
    return y * 10000 + m * 100 + d;
}
