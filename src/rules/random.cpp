// The process's random generator: 32-bit xorshift with shifts 13, 17, 5.
#include "rules/rules.h"

#include <vector>

namespace {

// The state a process starts with, and the one a zero seed restores (xorshift
// never leaves 0, so 0 must not become the state).
constexpr uint32_t rs_initial = 0x92D68CA2u;

uint32_t rs = rs_initial;

std::vector<int32_t> script;  // draws a test has stated, in order
size_t script_pos = 0;        // the next of them

// The next scripted draw clamped into lo..hi, when a script is running.
bool scripted(int32_t lo, int32_t hi, int32_t* out) {
    if (script_pos >= script.size()) return false;
    int32_t v = script[script_pos++];
    *out = v < lo ? lo : v > hi ? hi : v;
    return true;
}

}  // namespace

void rnd_script(std::span<const int32_t> draws) {
    script.assign(draws.begin(), draws.end());
    script_pos = 0;
}

int32_t rnd_script_left() {
    return static_cast<int32_t>(script.size() - script_pos);
}

void rnd_seed(uint32_t seed) { rs = seed ? seed : rs_initial; }

uint32_t rnd_state() { return rs; }

uint32_t rnd_next() {
    uint32_t x = rs;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rs = x;
    return x;
}

int32_t rnd(int32_t n) {
    if (n < 2) return 0;
    if (int32_t v; scripted(0, n - 1, &v)) return v;
    return static_cast<int32_t>(rnd_next() % static_cast<uint32_t>(n));
}

int32_t rnd_range(int32_t lo, int32_t hi) {
    if (hi <= lo) return lo;
    if (int32_t v; scripted(lo, hi, &v)) return v;
    // The span can reach 2^32 (lo = INT32_MIN, hi = INT32_MAX): work in 64 bits.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    uint64_t r = rnd_next() % span;
    return static_cast<int32_t>(lo + static_cast<int64_t>(r));
}
