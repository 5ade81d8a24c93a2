// Live messages between nodes: the heartbeat, the events shown between the lines
// of a prompt, and the global keys that work at any prompt.
#pragma once

#include <cstdint>

#include "live/live.h"  // note_arrival
#include "term/term.h"  // ZQ_PRINTF

extern int32_t last_heartbeat;  // Unix second of the last heartbeat this process wrote
// 1 while the command prompt waits for its first key: a live message that moved
// the trader redraws it with his new sector.
extern int at_command_prompt;

// Before the command prompt is drawn: when the trader's record shows a ship lost or
// moved by another node that the screen has not told yet, the alerts waiting for
// him are shown first, with where his pod went (or the end of the call when it was
// destroyed too).
void own_ship_catch_up();

// Idle work while a prompt waits: refreshes the trader's heartbeat once a minute
// and shows the waiting events meant for him (16 per fetch, every batch until the
// ring is drained), each above the prompt, which is redrawn with what was typed.
// Does nothing before login or while this process holds the game lock.
void poll_events();
// Runs the global command of key; nonzero when the key was one of the six
// (` comm-link, ' radio, = hail, # who's online, / quick stats, | silence).
// Before login no key is global.
int global_command(int key);
// Reads lines until a blank one, posting each at once as one event of that kind
// and target from the current trader; the title heads the composer.
void send_lines(int32_t kind, int32_t target, const char* title);
// Tells the traders in sector something (at most 175 characters) as a sector
// notice from the current trader, who does not see it himself.
void notify_sector(int32_t sector, const char* fmt, ...) ZQ_PRINTF(2, 3);
