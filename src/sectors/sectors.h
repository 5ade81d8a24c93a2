// Sectors as a ship sees them: the sector screen, who it lists, and the shortest
// route over the warp lanes. Every command that shows a sector or plots a course
// (moving, the computer, probes, citadels, the non-player traders) uses these.
#pragma once

#include <cstdint>

// Room every caller of plot_course gives its route: a start and 2047 hops.
constexpr int route_max = 2048;

// Prints the sector screen of sector for the current trader, after a refresh of
// the tables; changes nothing and takes no lock. A sector outside the universe
// prints nothing.
void show_sector(int sector);

// 1 when the current trader's sector screen lists trader idx as a ship in sector:
// in use, there, not the viewer, not dead, not resting in a citadel, and when
// cloaked only for a fellow member of a corporation.
int trader_listed(int idx, int32_t sector);

// Finds a shortest route over the warp lanes (first-found wins among equals, lower
// warp slots first) and writes it to route, start first and destination last;
// returns the number of sectors written, 0 when there is no route or an argument
// is out of range. With avoid nonzero it never passes through a sector of the
// current trader's avoid list (it may end in one). A route longer than limit comes
// back cut to its first limit sectors from the start; the caller tells by the last
// entry not being the destination. Prints nothing, takes no lock.
int plot_course(int start, int dest, int* route, int limit, int avoid);
