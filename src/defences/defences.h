// Planet defences: the Quasar Cannons of hostile planets that fire at ships in
// their sector and the citadel interdictor, for the arrival hazards and attacks.
#pragma once

#include <cstdint>

// Fires the Quasar Cannons of the hostile planets in sector at trader idx, one
// planet after another, each shot paid from the planet's Fuel Ore. Nothing fires
// in a photon-disrupted sector. Runs with the game lock held. 1 when the trader's
// ship was destroyed, else 0.
int planet_qcannon_sector(int32_t sector, int idx);
// 1 when planet_qcannon_sector would fire at trader idx now, else 0; fires nothing.
int planet_qcannon_aimed(int32_t sector, int idx);

// 1 when a planet in sector friendly to trader idx has a level 6 citadel with its
// interdictor on, so that the trader's targets cannot flee the sector; else 0.
int planet_interdicts(int32_t sector, int idx);
