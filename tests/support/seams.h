// Scoped test seams: a test clock that moves only when the test says so (and
// waits for keys pass on it at once), and random draws stated by the test. Each
// puts the real clock or generator back when it goes out of scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/platform.h"
#include "rules/rules.h"

// The test clock, from start (default: the real time now) for this scope.
struct test_clock {
    explicit test_clock(int32_t start = plat_now()) { plat_clock_set(start); }
    ~test_clock() { plat_clock_real(); }
    test_clock(const test_clock&) = delete;
    test_clock& operator=(const test_clock&) = delete;
    // Moves the clock on by secs seconds.
    void advance(int32_t secs) const { plat_clock_advance(secs); }
    // Moves the clock on by ms milliseconds.
    void advance_ms(int64_t ms) const { plat_clock_advance_ms(ms); }
};

// The next draws of rnd / rnd_range, in order, for this scope; the generator
// takes over after them and when the scope ends.
struct scripted_draws {
    std::vector<int32_t> draws;
    explicit scripted_draws(std::initializer_list<int32_t> d) : draws(d) { rnd_script(draws); }
    ~scripted_draws() { rnd_script({}); }
    scripted_draws(const scripted_draws&) = delete;
    scripted_draws& operator=(const scripted_draws&) = delete;
    // Draws not made yet: a test expecting every stated draw checks this is 0.
    int32_t left() const { return rnd_script_left(); }
};
