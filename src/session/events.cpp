// Live messages between nodes. The event display and the global keys arrive with
// the live-messaging work; until then a node is quiet and no key is global.
#include "session/events.h"

int32_t last_heartbeat = 0;

void poll_events() {}

int global_command(int) { return 0; }
