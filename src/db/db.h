// The game database engine: opens or creates a game directory, keeps the header and
// the five tables in memory, and keeps that copy in step with the other nodes
// through one file lock, a generation counter per table and per-record dirty marks.
//
// The pattern every change follows: db_refresh, show and ask (no lock held), then
// db_lock, check again what the change depends on, change records in place, mark
// each with its db_dirty_* call, db_unlock. The lock is not counted: a second
// db_lock is ignored and the first db_unlock releases.
#pragma once

#include <array>
#include <cstdint>

#include "db/records.h"

// Table numbers, the order of game_hdr.gen and of every per-table array.
constexpr int tab_sectors = 0;
constexpr int tab_players = 1;
constexpr int tab_planets = 2;
constexpr int tab_corps = 3;
constexpr int tab_npcs = 4;
constexpr int tab_count = 5;

// Largest table sizes a header may name. A header beyond them (or with a negative
// size) is damaged and is not opened, so allocations and loops stay bounded. The
// player and corporation limits are what an owner code can name.
constexpr int32_t db_max_sectors = 100000;
constexpr int32_t db_max_players = owner_player_max;
constexpr int32_t db_max_planets = 100000;
constexpr int32_t db_max_corps = owner_corp_max - owner_corp_base;
constexpr int32_t db_max_npcs = 100000;

// The file of each table, in table order.
inline constexpr const char* db_table_files[tab_count] = {fn_sect, fn_plyr, fn_plnt, fn_corp, fn_npc};

// True when every table size the header names lies within the limits above.
bool db_sizes_sane(const game_hdr& h);
// The bytes each table file holds in a whole game of the header's sizes, in table
// order (worked out in 64 bits, so any header gives an answer).
std::array<int64_t, tab_count> db_table_bytes(const game_hdr& h);

// The game as this process sees it. The table pointers stay null until a game is
// opened or created; the sizes in hdr are always the sizes the tables were
// allocated with (a header re-read under the lock never changes them).
struct db_state {
    game_hdr hdr;         // the header, byte for byte as in zq_game.dat
    sector_rec* sectors;  // [num_sectors + 1], indexed by sector number; [0] unused
    player_rec* players;  // [max_players], by trader index (player number - 1)
    planet_rec* planets;  // [max_planets], by planet index (planet number - 1)
    corp_rec* corps;      // [max_corps + 1], by corporation number; [0] unused
    npc_rec* npcs;        // [num_npcs], by non-player index
    int32_t locked;       // 1 while this process holds the game lock
};
extern db_state db;

// 1 once a read or a write of a game file failed in this process (a full or failing
// disk). The lock hold in which that happened leaves the files as they were before
// it (what it changed is given up) and the next lock reloads every table, so the
// files are never left half-written. From then on the process writes nothing more
// to the game (later holds give up their changes too; no mail, event or news
// goes out) and the session ends at its next key.
extern int db_io_failed;

// 1 (the default): a change is on the disk itself, journal first, before it
// counts, so a power cut or a crash of the system loses no change a caller was
// told was made and leaves none half made. 0: the system writes it out when it
// likes (a game on a RAM disk, which a power cut takes whole anyway).
extern int db_sync_writes;

// Builds "<game dir><separator><name>" into buf (always terminated); returns the
// length the full path has (which may exceed size - 1 when it was cut).
int db_path(char* buf, int size, const char* name);

// Finishes a change that a node killed while writing it left in the journal of
// the game in dir (the game files are then whole again). The caller holds the
// game lock; db_open and db_lock do this themselves.
void db_journal_finish(const char* dir);

// Opens the game in dir and loads every table. 0 loaded; -1 a file cannot be
// opened or read, or the lock cannot be taken (also: no zq_game.dat); -2 zq_game.dat is short, foreign, of another
// version or names absurd table sizes. Nothing is deleted, and on -2 no table
// file is created or written.
int db_open(const char* dir);

// Starts a new game in dir from a prepared header: deletes the old game files
// (the lock file stays), creates them empty and allocates zeroed tables. Nothing
// is written yet (db_write_all does that). -1 when a file cannot be created or
// the header names absurd table sizes (then nothing is deleted).
int db_create(const char* dir, const game_hdr& h);

// Writes every table in full (cutting each file to its exact size) and the
// header, under the file lock. -1 when a table write comes up short or the lock
// cannot be taken.
int db_write_all();

// Releases the lock if held (writing what is dirty) and closes every file. The
// tables stay allocated and readable.
void db_close();

// Takes the game lock and reloads the header and every table another node
// changed since this process last read or wrote it. Ignored while locked. When
// the system refuses the lock, nothing is reloaded and the hold counts as one in
// which the disk failed (see db_unlock).
void db_lock();

// Writes the marked records (one write per run of neighbouring records), moves
// the generation of each table written on by one, writes the header and releases
// the lock. Returns 0; nothing to do when not locked. When a write fails (or a read
// failed since db_lock, or db_io_failed was already set and the hold changed
// something), what the hold wrote is put back as it was, nothing of the hold's
// changes stays in the files, db_io_failed is set and -1 is returned; the lock is
// released either way. A change whose journal could not be taken back once it
// was marked counts as made (the next lock finishes it): 0, with db_io_failed set.
int db_unlock();

// Outside a lock: brings the memory copy up to date (a lock and an unlock).
// Inside a lock: nothing.
void db_refresh();

// A session looks at the files at most once per key of its caller: the first
// db_refresh after a key looks, and until the next key the view stays as fresh
// as that look (or a later lock of its own) left it. What the caller sees cannot
// change between two of his keys anyway, and under load every look finds some
// other node's change and takes the lock. Off unless the session turns it on
// (tools and tests look at every refresh).
extern int db_refresh_per_key;
// The next db_refresh must look: the caller pressed a key, or an event says the
// files changed in a way that concerns him.
void db_view_stale();

// A session's claim on the trader it plays: one byte of the lock file per trader,
// held from login to the end of the call and freed by the system when the process
// dies however it ends. 1 when this process now holds the claim on trader idx (or
// already did), 0 when another process holds it, -1 when the game is not open.
int db_claim_trader(int32_t idx);
// Marks trader idx offline (online 0, last_login when) straight in the files,
// for a node whose disk failed and that writes nothing else any more: only that
// record, as the file holds it, and the header's generation of the trader table
// (so other nodes read it again) are written, under the game lock, each whole or
// not at all. Outside a locked section only. 0 written, -1 not (the disk still
// fails, or the slot no longer holds that trader).
int db_mark_offline(int32_t idx, int32_t when);
// Gives up the claim on trader idx (nothing when it was not held).
void db_release_trader(int32_t idx);

// The marking calls: each marks one record for writing at db_unlock, ignores an
// index outside its table, and returns its argument.
void db_dirty_hdr();
int32_t db_dirty_sec(int32_t sector);   // 0..num_sectors (record 0 exists)
int32_t db_dirty_pl(int32_t idx);       // 0..max_players-1
int32_t db_dirty_pn(int32_t idx);       // 0..max_planets-1
int32_t db_dirty_co(int32_t corp);      // 0..max_corps (record 0 exists)
int32_t db_dirty_npc(int32_t idx);      // 0..num_npcs-1

// Range checks for numbers read from records: each is 1 only when the table is
// loaded and the number names one of its records, so a damaged value never
// indexes outside memory.
bool db_sector_ok(int32_t sector);      // 1..num_sectors
bool db_player_ok(int32_t idx);         // trader index 0..max_players-1
bool db_pnum_ok(int32_t pnum);          // player number 1..max_players
bool db_planet_ok(int32_t idx);         // planet index 0..max_planets-1
bool db_corp_ok(int32_t corp);          // corporation 1..max_corps
bool db_npc_ok(int32_t idx);            // non-player index 0..num_npcs-1

// Holds the game lock for a scope, taking it only when the process does not hold
// it already (and then giving it back at the end of the scope), so a helper called
// inside a caller's locked section neither takes it twice nor drops it early.
struct lock_scope {
    bool took = !db.locked;
    lock_scope() {
        if (took) db_lock();
    }
    ~lock_scope() {
        if (took) db_unlock();
    }
    lock_scope(const lock_scope&) = delete;
    lock_scope& operator=(const lock_scope&) = delete;
};
