// Records laid by hand into the game open in `db`: each helper empties the slot
// first, so nothing of an earlier occupant stays, and fills in only what makes the
// record count as in use. Tests set the rest on the reference returned.
#pragma once

#include <cstdint>

#include "db/records.h"

// Trader slot idx in use by alias, in a Merchant Cruiser, everything else zero.
player_rec& fresh_trader(int idx, const char* alias);
// A trader the real door lets straight in to play: fresh_trader, known to the BBS
// as "<alias> Caller", in the Comet with 20 holds, in sector, with today's 250
// turns, the Federation comm-link on and a login as of now.
player_rec& door_ready_trader(int idx, const char* alias, int32_t sector);
// Corporation n in use under name, everything else zero.
corp_rec& fresh_corp(int32_t n, const char* name);
// Planet slot idx in use in sector, everything else zero.
planet_rec& fresh_planet(int idx, int32_t sector);
// Non-player slot idx in use: a trader of kind named name in sector, everything else zero.
npc_rec& fresh_npc(int idx, uint8_t kind, const char* name, int32_t sector);

// Marks every record of every table, and the header, as changed, so that the next
// db_unlock writes the whole game as it stands in memory: the game as if another
// node had laid it out this way. The caller holds the lock.
void mark_all_dirty();
