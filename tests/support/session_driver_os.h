// What the session driver needs from the system it runs on (one implementation
// per system beside session_driver.cpp).
#pragma once

#include <cstdint>

#include "support/session_driver.h"

// Milliseconds of a steady clock.
int64_t driver_now_ms();
// Reads what arrives within ms into n.out; false once the door closed its end.
bool driver_read_some(zq_node& n, int ms);
