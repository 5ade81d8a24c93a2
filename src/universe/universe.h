// Universe creation (Cosmogen): lays out a new game from the configuration and
// writes every file of it -- warp network, nebulae, StarDock, Class 0 ports, the
// Ferrengi home, trading ports, hazards, mercenaries, Terra and the first
// non-player traders.
#pragma once

#include <cstdint>
#include <vector>

#include "setup/config.h"

// Where a creation takes its clock and its random seed from. cosmogen fills it from
// the platform; a caller that passes the same origin and configuration twice gets
// the same universe twice, byte for byte.
struct cosmo_origin {
    int32_t now;    // Unix seconds: created_time of the game and of Terra
    int32_t today;  // yyyymmdd: last_maint_day, so the first maintenance runs tomorrow
    uint32_t seed;  // seed of the random generator, stored in the header
};

// The working arrays of one creation. They are dropped when the universe is
// written, unless the caller asks to keep them (to inspect the layout).
struct cosmo_work {
    std::vector<int32_t> order;     // sectors 11..n shuffled; every random pick goes through it
    std::vector<int32_t> dist;      // hop distances of the last search; -1 out of reach
    std::vector<uint8_t> dead_end;  // per sector: 1 = kept a dead end, extra lanes never touch it
};

// Creates a new game in dir (any earlier game there is deleted) and closes it.
// Prints progress on standard output when verbose. 0 written; -1 the files cannot
// be created or written (the reason goes to standard error).
int cosmogen(const char* dir, const config_rec& c, int verbose);

// As cosmogen, with the clock and the seed given. When keep is not null the
// working arrays are handed back in it instead of being freed.
int cosmogen_from(const char* dir, const config_rec& c, int verbose, const cosmo_origin& o,
                  cosmo_work* keep = nullptr);

// Two-way lane: b joins a's warps and a joins b's, each unless already there and
// only where the list has a free slot. Linking a sector to itself does nothing.
void cosmo_link2(int32_t a, int32_t b);

// Breadth-first hop distances from start over outgoing warps (slot order) into
// dist[0..n]; -1 for sectors out of reach or farther than limit hops.
void cosmo_bfs_from(int32_t start, int32_t* dist, int32_t limit = INT32_MAX);
