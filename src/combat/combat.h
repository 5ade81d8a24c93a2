// Combat: attacks on ships and sector fighters, the hazards that meet a ship
// arriving in a sector, the fighters and mines traders deploy, and the devices
// used on other sectors. Harm to ships and their destruction are in ships/.
#pragma once

#include <cstdint>

#include "ships/ships.h"

// ---- Attacks ---------------------------------------------------------------

// The attack command: lists the traders, non-player traders and hostile fighters
// in the current trader's sector and resolves one exchange with the one chosen.
void cmd_attack();

// Fights the hostile fighter group of sector with fighters the trader commits. No
// turn. Takes and releases the lock itself. 1 when no hostile fighters remain
// there (or none were there), 0 when some remain or the trader committed none.
int attack_sector_figs(int32_t sector);

// Asks how many fighters to commit; an empty answer commits all. Never more than
// the fighters aboard; 0 or less means none.
int32_t ask_figs();

// ---- Arrival hazards -------------------------------------------------------

// Applies what waits in sector for the current trader, who has just arrived there
// from sector from (his record already says sector): debris, mines, the planets'
// cannons, hostile fighters and a non-player encounter. Takes and releases the
// lock itself; call it without the lock held. Returns 1 when the arrival ends the
// trader's movement (ship destroyed, retreated, or no longer in sector), else 0.
int enter_sector_hazards(int sector, int from);

// ---- Deployed fighters and mines -------------------------------------------

// Leaves or takes back fighters in the current sector, choosing owner and mode;
// collects the tolls the group gathered.
void cmd_fighters();
// Lays or picks up Armid or Limpet mines in the current sector.
void cmd_mines();
// Lists the fighter groups of the trader and of his corporation.
void cmd_show_fighters();
// Lists the mine fields of the trader and his corporation, and the ships that
// carry their Limpets.
void cmd_show_mines();

// ---- Devices used on other sectors -----------------------------------------
// None costs turns; each device is used up under the lock together with its effect.

// Fires a Photon Missile into a neighbouring sector outside FedSpace: its
// defences are offline for the game's photon time from now.
void cmd_photon();
// Launches a Mine Disrupter into a neighbouring sector: clears small fields
// whole and part of large ones, whoever owns them.
void cmd_disruptor();
// Sends an Ether Probe along the shortest course to a sector, charting each
// sector it enters until it arrives or hostile fighters shoot it down.
void cmd_probe();
