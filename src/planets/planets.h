// Planets: worlds made by Genesis Torpedoes and Terra, their menus, citadels,
// invasion and the night's production. The defences they turn on ships in their
// sector are in defences/.
#pragma once

#include <cstdint>

#include "defences/defences.h"

// The night's work on every planet slot in use that produces (not Terra):
// production up to the class's stock limits, colonist growth toward the class's
// limits (an excess shrinks by a tenth plus one), fighters from the work forces,
// and a day off the citadel level under construction (finished at its last day,
// with a line in the daily log). Marks every planet it processes. Runs with the
// game lock held.
void planet_daily();

// ---- Genesis, landing and the planet report ------------------------------

// Fires a Genesis Torpedo in the trader's sector: the class is drawn, the trader
// names the world, and the first free planet slot is taken under the lock. The
// torpedo is kept when the table, the sector or the trader's stock turned out
// full or empty at the lock. No turns.
void cmd_genesis();
// Lands on a planet of the trader's sector: a trader who rested overnight wakes
// in that citadel; a defended hostile planet must be invaded first; Terra hands
// out free colonists; any other planet leads to its report and menu. No turns.
void cmd_land();
// Prints the full report of planet idx for the current trader; takes no lock,
// changes nothing. Names are shown harmlessly, whatever they hold.
void display_planet(int idx);
// The class (row of ptypes) a Genesis Torpedo makes in sector with a draw of
// 0..99: the sector shifts the odds so that neighbouring sectors differ.
int genesis_class(int32_t sector, int32_t draw);

// ---- The planet menu -------------------------------------------------------

// Runs the menu of planet idx for the current trader until he leaves. Nonzero
// when he went to rest overnight in the citadel or the planet ceased to exist.
// A planet destroyed, moved away or taken by a hostile owner meanwhile (by
// another node) sends him back to his ship with a message.
int planet_menu(int idx);

// ---- Citadels --------------------------------------------------------------

// What one citadel level costs on a class: colonists (thousands, not used up),
// Fuel Ore, Organics, Equipment, and days of construction.
struct citadel_cost {
    int32_t colonists, ore, org, equ, days;
};
// The cost of level (1..6) on class ptype: the citadel table scaled by the class's
// factor in tenths, the days unscaled. All zero for a level or class out of range.
citadel_cost citadel_needs(int32_t ptype, int level);
// Shows the requirements of the next citadel level of planet idx and, when the
// planet has them and the trader agrees, starts its construction. No result.
void build_citadel(int idx);
// The citadel menu of planet idx: treasury, guest register, the overnight stay,
// and the commands of the finished level. 1 when the trader chose to remain
// overnight (the session then ends; quitting is set), else 0.
int citadel_menu(int idx);

// ---- Invasion --------------------------------------------------------------

// The fight for a hostile planet's defences before landing: optional scan, the
// fighters sent in, the atmospheric cannon and one exchange, all in one lock
// hold. 1 when the defences were destroyed (landing goes on), 0 when the trader
// withdrew, was beaten back or lost the ship. No turns.
int invade(int idx);
// The strength of u fighters sent in by a hull with off_odds (tenths), for a draw
// pct of 90..110.
int32_t invade_attack(int32_t u, int32_t off_odds, int32_t pct);
// The defence of a planet by its finished citadel level: its fighters, a fifth
// stronger from level 2, and with ten per planetary shield from level 5.
int32_t invade_defence(int citadel, int32_t fighters, int32_t shields);
// The atmospheric cannon's shot from a Fuel Ore stock at a setting in percent;
// a setting beyond 100 (a damaged record) fires the whole stock and no more.
int32_t qcannon_shot(int32_t ore, int32_t pct);
