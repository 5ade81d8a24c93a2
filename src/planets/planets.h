// Planets: worlds made by Genesis Torpedoes and Terra, their citadels, and the
// defences they turn on ships in their sector.
#pragma once

#include <cstdint>

// Fires the Quasar Cannons of the hostile planets in sector at trader idx, one
// planet after another, each shot paid from the planet's Fuel Ore. Nothing fires
// in a photon-disrupted sector. Runs with the game lock held. 1 when the trader's
// ship was destroyed, else 0.
int planet_qcannon_sector(int32_t sector, int idx);

// 1 when a planet in sector friendly to trader idx has a level 6 citadel with its
// interdictor on, so that the trader's targets cannot flee the sector; else 0.
int planet_interdicts(int32_t sector, int idx);

// The night's work on every planet slot in use that produces (not Terra):
// production up to the class's stock limits, colonist growth toward the class's
// limits (an excess shrinks by a tenth plus one), fighters from the work forces,
// and a day off the citadel level under construction (finished at its last day,
// with a line in the daily log). Marks every planet it processes. Runs with the
// game lock held.
void planet_daily();
