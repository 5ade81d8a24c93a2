// What each system's layer gives the parts shared by every system: its real time
// and tick and a sleep (the clock in clock.cpp), and where the program lies
// (paths.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// A millisecond tick that wraps at 2^32, like the one the game's timers expect.
uint32_t sys_tick_ms();

// Seconds since 1970-01-01 UTC, not yet cut to 32 bits.
int64_t sys_unix_seconds();

// Sleeps ms milliseconds; 0 or less gives up the processor once.
void sys_sleep_ms(int32_t ms);

// The whole path of the running program into path (cap bytes with the end);
// false when the system cannot say or the path does not fit.
bool sys_exe_path(char* path, size_t cap);
