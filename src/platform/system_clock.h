// What each system's layer gives the clock: its real time and tick, and a sleep.
// The test clock and everything the game reads is built on these in clock.cpp.
#pragma once

#include <cstdint>

// A millisecond tick that wraps at 2^32, like the one the game's timers expect.
uint32_t sys_tick_ms();

// Seconds since 1970-01-01 UTC, not yet cut to 32 bits.
int64_t sys_unix_seconds();

// Sleeps ms milliseconds; 0 or less gives up the processor once.
void sys_sleep_ms(int32_t ms);
