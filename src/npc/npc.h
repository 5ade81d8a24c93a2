// Non-player traders: the Ferrengi raiders and the alien traders who share the
// universe with the players -- creating them and keeping their numbers up.
#pragma once

#include <cstdint>

// Ship types the Ferrengi fly: Merchant Cruiser, BattleShip, StarMaster,
// Constellation, Havoc GunStar.
inline constexpr int32_t ferrengi_ships[5] = {1, 4, 11, 12, 10};
// Ship types the aliens fly: Cargo TranSport, Merchant Freighter, T'khasi Orion,
// Taurean Mule, Colonial Transport.
inline constexpr int32_t alien_ships[5] = {7, 8, 13, 15, 6};

// Fills free slots, lowest first, until the table holds cfg.ferrengi Ferrengi and
// cfg.aliens aliens or no free slot is left. Never removes any; marks each new
// record. Runs while the universe is created or with the game lock held.
void npc_spawn_all();

// Builds a new non-player trader in slot idx: kind npc_ferrengi a Ferrengi, any
// other kind an alien. Does not mark the record. An index outside the table
// changes nothing.
void npc_spawn(int idx, int kind);

// With a chance of one in three moves one random non-player trader one sector,
// perhaps raiding a parked ship there. Runs with the game lock held.
void npc_tick();

struct npc_rec;

// A Ferrengi robs the parked ship of trader idx: 10 to 40 percent of his credits
// and a third of the raider's fighters off his, then mails him what was taken
// (even when that is nothing). Marks both records. Runs with the game lock held.
void raid_parked(npc_rec& raider, int idx);

// What the non-player traders in sector do to the current trader who has just
// arrived: good aliens hail, Ferrengi and evil aliens may ambush (and Ferrengi
// siphon credits). Called without the lock held; takes it for each ambush.
// Nonzero when the trader's ship was destroyed.
int npc_encounter(int sector);
