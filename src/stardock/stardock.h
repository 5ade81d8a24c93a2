// The StarDock: the hub of the bank, the hardware emporium, the shipyards, the
// police headquarters, the tavern and the cinema.
#pragma once

#include <cstdint>

#include "db/records.h"

// The StarDock hub; returns when the trader leaves it.
void cmd_stardock();

// 1 while the trader sits at the tavern table: the chat there reaches him live.
extern int in_tavern;

// ---- Purchases shared by the emporium's counted items -----------------------

// Asks how many of an item the trader wants, offering `offer` (below 0 offers 0).
// Enter takes the offer; more than the offer is refused with a line and gives 0, as
// does 0 or less. Never more than the offer.
int32_t ask_qty(const char* name, int32_t offer);

// How many more of an item the trader's ship may carry (may be 0 or less).
using room_fn = int64_t (*)(const player_rec& p);

// Buys quantity of the item kept in `field` at unit price, under the lock on the
// trader's fresh record: refused with "You can't afford that." when the credits no
// longer cover it; when room is given, silently refused when the ship has no
// longer room for all of them. Prints the confirmation text and the credits left.
// Nothing happens for a quantity of 0 or less.
void sd_buy(int32_t quantity, int32_t price, int32_t player_rec::*field, const char* text, room_fn room = nullptr);

// ---- The rules behind the establishments, for the screens and their tests ---

// The trade-in refit: the trader's ship becomes a new hull of type `type` with its
// holds, gadgets that go with the old ship zeroed, Corbomite and the cargo cut to
// what the new ship takes (Fuel Ore first, then Organics, Equipment, colonists).
// Credits and the name are the caller's business.
void refit_ship(player_rec& p, int32_t type);

// Entry fee of a Tri-Cron game at this jackpot: a 200th of it, never below 100.
int32_t tricron_entry(int32_t jackpot);

// What a settled Tri-Cron game pays and leaves in the jackpot.
struct tricron_outcome {
    int64_t payout;     // credits paid to the player
    int32_t jackpot;    // the jackpot afterwards
};
// Ten wins take the whole jackpot (which starts over at 5,000); six to nine pay
// twice the entry; fewer pay nothing.
tricron_outcome tricron_settle(int wins, int32_t entry, int32_t jackpot);

// Writes the trader indexes of the Ten Most Wanted in rank order: traders in use
// with negative alignment, lowest first, the lower slot first on a tie, at most
// cap of them. Returns how many were written.
int wanted_list(int* out, int cap);
