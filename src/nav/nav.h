// Navigation: moving, the autopilot, TransWarp and retreat, the scanners,
// beacons, NavPoints and jettison. The sector screen and the route search are in
// sectors/.
#pragma once

#include <cstdint>

#include "sectors/sectors.h"  // the sector screen and routes the commands show and fly

// ---- Moving ---------------------------------------------------------------

// Autopilot modes for move_one and the stop test.
constexpr int ap_manual = 0;   // a move by hand: shows the sector screen on arrival
constexpr int ap_normal = 1;   // stops where something is there
constexpr int ap_express = 2;  // never stops before the destination
constexpr int ap_single = 3;   // stops in every sector

// One warp along a lane from the trader's sector: pays the ship's turns, tells
// both sectors, marks the destination explored, lets the non-player ships act and
// runs the arrival hazards. 0 when the trader ended in dest, else -1 (a refusal,
// turns spent meanwhile by another node, or a hazard that ended the move).
int move_one(int dest, int mode);

// The move command; target 0 asks for the sector. Adjacent sectors are one warp;
// farther ones are plotted and flown by the autopilot after the trader agrees.
void cmd_move(int target);

// The TransWarp jump; target 0 asks for the sector. Needs a friendly fighter in
// the target as homing signal, 3 Fuel Ore per hop and one warp's turns.
void cmd_twarp(int target);

// Goes back to the previous sector along a lane, when one leads there.
void cmd_retreat();

// ---- Scanners, beacons, NavPoints and jettison -------------------------------

// The long range scan of the sectors next to the trader's: a free density scan,
// or with a holographic scanner the sector screens of them all for one turn.
void cmd_lrscan();
// What a density scan reads for sector w: ports, planets, ships, deployed
// fighters, Armid mines, navigation hazards and a beacon, each with its weight.
// Limpets add nothing. Computed in 64 bits, so no count can overflow it.
int64_t scan_density(int32_t w);
// 1 when a density scan flags w: Limpet mines there, or a cloaked trader.
int scan_anomaly(int32_t w);
// Drops one of the trader's marker beacons with a message in his sector; it
// destroys itself and the one already there if the sector has one.
void cmd_beacon();
// Lists the NavPoints; set 0 travels to one, set nonzero changes one of 3 to 6.
void cmd_navpoints(int set);
// Dumps all cargo and colonists into space (fined in FedSpace).
void cmd_jettison();
