// Fences for tests of the file lock: instead of waiting a fixed time to see that a
// node did not get the lock, wait until the system's lock table shows its request
// blocked; from then on it provably cannot get in until the holder lets go.
#pragma once

#include <string>

// True once some open file waits for a lock on the file at path (Linux: a blocked
// request on its device and inode in /proc/locks); false after ms without one.
bool lock_has_waiter(const std::string& path, int ms = 10000);
