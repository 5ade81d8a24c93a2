// Live messages between nodes: the heartbeat, the events shown between the lines
// of a prompt, and the global keys that work at any prompt.
#pragma once

#include <cstdint>

extern int32_t last_heartbeat;  // Unix second of the last heartbeat this process wrote

// Idle work while a prompt waits: refresh the heartbeat, show waiting events.
void poll_events();
// Runs the global command of key; nonzero when the key was one.
int global_command(int key);
