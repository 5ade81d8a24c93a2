// Integrity check of the game loaded in `db`: what must hold of every universe
// Cosmogen made, at any time in its life (after play, maintenance or a crash).
#pragma once

#include <string>
#include <vector>

// Checks the header, the warp network (slots well formed and sorted, the FedSpace
// core, every sector reachable from Sol and able to reach Sol), nebulae, the places
// of the StarDock and the Class 0 ports, and Terra. When fresh is true it also
// checks what holds only right after creation (the Ferrengi home, port stocks,
// hazards, mercenaries, nothing owned by traders). Returns one line per violation;
// empty when the game is sound.
std::vector<std::string> check_universe_invariants(bool fresh = false);
