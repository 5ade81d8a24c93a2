// The door session: the process-wide globals and the steps of one call (entry,
// login, command loop, live messages, sysop menu). The caller's session record
// is setup's, the state of live messages live's, and each command group keeps its
// own.
#pragma once

#include <cstdint>

#include "live/live.h"          // evt_last
#include "platform/platform.h"  // link kinds
#include "ports/ports.h"        // prev_docked
#include "rules/kit.h"          // me, quitting
#include "setup/setup.h"        // sess
#include "stardock/stardock.h"  // in_tavern
