// Game rules: the random generator, ranks and titles, alignment and experience,
// the constant tables built into the program and the small queries every command
// shares (ownership, presence, cargo, names, the port price model, warps, turns).
#pragma once

#include <cstdint>
#include <span>

struct player_rec;

// ---- Random numbers ------------------------------------------------------
//
// One 32-bit xorshift state per process (never shared, never stored). A given seed
// always yields the same sequence, provided the same draws are made: draws that
// need no randomness (rnd(1), an empty range) leave the state alone.

// Seeds the generator; seed 0 restores the state a process starts with.
void rnd_seed(uint32_t seed);
// The current state; rnd_seed(rnd_state()) later replays the sequence from here.
uint32_t rnd_state();
// Advances the state one xorshift step and returns the new state (raw 32 bits).
uint32_t rnd_next();
// 0..n-1; 0 without touching the state when n < 2.
int32_t rnd(int32_t n);
// lo..hi inclusive; lo without touching the state when hi <= lo.
int32_t rnd_range(int32_t lo, int32_t hi);
// Tests state the draws they mean: the next rnd / rnd_range calls that draw (not
// those that need no randomness) return these values in order, each clamped into
// the call's range, without touching the state; then the generator takes over
// again. An empty list drops what is left of an earlier script.
void rnd_script(std::span<const int32_t> draws);
// Scripted draws not yet made.
int32_t rnd_script_left();

// ---- Ranks, titles, alignment, experience ------------------------------

constexpr int nranks = 23;

// Level 0..22 of an experience: 0 for 0 or less, else its bit length capped at 22.
int rank_level_of(int32_t experience);
// Title of a level (clamped to 0..22): criminal when alignment < 0, else military.
const char* rank_title_of(int level, int32_t alignment);
// Level 0..22 of the trader's experience.
int rank_level(const player_rec& p);
// The trader's title by his level and the sign of his alignment.
const char* rank_title(const player_rec& p);

// Adds delta to a trader's alignment (saturating), marks the record and, unless
// quiet or idx is not the trader at the keyboard, tells him. Caller holds the lock.
// An index outside the trader table changes nothing.
void adjust_align(int idx, int32_t delta, int quiet);
// Adds delta to a trader's experience (never below 0, saturating), marks the record
// and, unless quiet or idx is not `me`, tells him and congratulates a new rank.
// Caller holds the lock. An index outside the trader table changes nothing.
void adjust_exp(int idx, int32_t delta, int quiet);
// The lines adjust_align and adjust_exp show, for a command that changed the
// record quietly under the lock and tells the trader after releasing it;
// level_before is the trader's rank level before the change. Nothing for 0.
void tell_align(int32_t delta);
void tell_exp(const player_rec& p, int32_t delta, int level_before);

// ---- Constant tables -----------------------------------------------------

// One ship type. Odds are in tenths ("%d.%d:1"); restriction 0 none, 1 Federal
// Commission required, 2 corporate C.E.O.s only.
struct ship_type {
    const char* name;
    int32_t cost;            // base cost in credits
    int32_t init_holds;      // holds when bought
    int32_t max_holds;
    int32_t max_fighters;
    int32_t max_shields;
    int32_t turns_per_warp;  // turns per move
    int32_t max_mines;       // Armid plus Limpet
    int32_t max_genesis;
    int32_t max_beacons;
    int32_t has_photon;      // can carry Photon Missiles
    int32_t off_odds;        // offensive odds, tenths
    int32_t def_odds;        // defensive odds, tenths
    int32_t has_twarp;       // takes a TransWarp drive
    int32_t has_lrscan;      // can mount a long-range scanner
    int32_t has_pscan;       // can mount a Planet Scanner
    int32_t max_corbomite;   // highest Corbomite level
    int32_t restriction;
    int32_t for_sale;        // sold at the shipyard
    const char* desc;        // description, "\n" between lines
};

constexpr int nships = 16;
// Row 0 the Escape Pod, rows 1..15 the ships a trader can own.
extern const ship_type ships[nships];

// One planet class. Colonists are in thousands; cit_factor in tenths scales the
// citadel requirements; growth is colonist growth per day in tenths of a percent.
struct planet_type {
    int32_t letter;          // class letter
    const char* name;
    int32_t col_per[3];      // colonists per unit of daily fuel ore, organics, equipment
    int32_t col_per_ftr;     // colonists per fighter produced
    int32_t max_col[3];      // most colonists working each product
    int32_t max_stock[3];    // most stock of each product
    int32_t cit_factor;
    int32_t growth;
    const char* desc;
};

constexpr int nptypes = 7;
// Indexed by a planet's ptype: M, L, O, K, H, U, C.
extern const planet_type ptypes[nptypes];

constexpr int ncit_levels = 7;
// Row L: colonists (thousands), fuel ore, organics, equipment and days to build
// citadel level L; row 0 all zero.
extern const int32_t cit_req[ncit_levels][5];

constexpr int ncomm = 3;
// Fuel Ore, Organics, Equipment: always in this order.
extern const char* const comm_name[ncomm];
extern const int32_t base_price[ncomm];

constexpr int nport_classes = 10;
// Indexed by port_class 0..9; for 1..8 the letters are ore, organics, equipment,
// "B" the port buys it, "S" it sells it.
extern const char* const class_code[nport_classes];

// Name parts for gen_name.
constexpr int nsyl_a = 33, nsyl_b = 14, nsyl_c = 21, nport_sfx = 16;
extern const char* const syl_a[nsyl_a];
extern const char* const syl_b[nsyl_b];
extern const char* const syl_c[nsyl_c];
extern const char* const port_sfx[nport_sfx];

// Checked lookups for numbers read from the game files: null when out of table.
const ship_type* ship_of(int32_t type);
const planet_type* ptype_of(int32_t cls);
// class_code of a port class, "" when outside 0..9 (including -1, no port).
const char* port_code(int32_t port_class);

// ---- Queries -------------------------------------------------------------
//
// All work on the in-memory tables and never lock; callers hold the lock when they
// act on the answer. A sector, trader, planet or corporation number outside its
// table reads as an empty record: nothing there, nobody, not in use.

// 1 for sectors 1..10 and the StarDock's sector.
int in_fedspace(int32_t sector);
// 1 when the sector is the StarDock's.
int is_dock_sector(int32_t sector);
// The owner code of a trader (player number idx + 1); 0 for an index outside the table.
int32_t player_owner_code(int idx);
// The owner code of corporation number corp (10000 + corp); -1, which matches no
// owner, for 0 or a number no corporation can have (a damaged record).
int32_t corp_owner_code(int32_t corp);
// 1 when the owner is nobody, the trader himself, his corporation or a fellow member.
int owner_friendly(int32_t owner, int idx);
// Text naming the owner. The text lives in one of two buffers that alternate on
// every call, so two results can be printed together; a third call reuses the first.
const char* owner_name(int32_t owner);
// 1 when the slot is in use, flagged online and its heartbeat is under 200 s old.
int player_online(int idx);
// Cargo plus colonists (negative counts read as 0, saturating).
int32_t holds_used(const player_rec& p);
// holds - holds_used; negative when overfull.
int32_t holds_free(const player_rec& p);
// Trade-in value of the ship and its equipment, 0..INT32_MAX (an unknown hull is
// worth nothing, its equipment still counts).
int32_t ship_value(const player_rec& p);
// Index of the in-use trader with exactly that alias ignoring case, or -1.
int find_player(const char* alias);
// Exact alias ignoring case first, else the one alias that begins with the text; -1.
int find_player_partial(const char* text);
// Number of trader slots in use.
int player_count();
// Writes the indexes of the in-use planets in the sector (from index 0 up) until
// cap is reached; returns how many were written.
int sector_planets(int32_t sector, int* out, int cap);
// 1 when planet slot idx is in use and can be trusted: a class in the table, a
// sector of the universe, and an owner code naming nobody, a trader or
// corporation slot that exists, or the non-player owners. Records failing this
// are skipped by every planet command.
bool planet_sound(int idx);
// 1 when a trading port (class 1..8) of that class buys the commodity 0..2.
int port_buys(int32_t port_class, int c);
// Unit price of commodity c at the sector's port, from how full it is; selling
// nonzero is the port selling to the trader. 0 for a commodity outside 0..2.
int32_t port_price(int32_t sector, int c, int selling);
// Writes a random name of syllables (mode 0 adds a port suffix), cut to size - 1
// characters; returns its length. The draws are made whatever the size.
int gen_name(char* buf, int size, int mode);
// Number of nonzero warps of the sector.
int nwarps(int32_t sector);
// 1 when `to` is one of the sector's nonzero warps.
int warp_exists(int32_t from, int32_t to);
// 1 when the current trader has at least n turns; else prints why and returns 0.
// Never takes turns.
int turns_check(int32_t n);
// Name of the sector's nebula, or null when uncharted or the index is bad.
const char* sector_nebula(int32_t sector);
