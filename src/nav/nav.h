// Navigation: the sector screen, the route search, moving, the autopilot,
// TransWarp and retreat.
#pragma once

// Prints the sector screen of sector for the current trader; changes nothing.
void show_sector(int sector);
// The move command; target 0 asks for the sector.
void cmd_move(int target);
