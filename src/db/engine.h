// What the parts of the database engine share: db.cpp (open, lock, reload, write
// back), change_log.cpp (which records recent writes changed) and journal.cpp
// (a change is in the files entirely or not at all). Only src/db/ includes this.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "db/db_files.h"
#include "db/engine_records.h"

inline constexpr int32_t rec_size[tab_count] = {sizeof(sector_rec), sizeof(player_rec), sizeof(planet_rec),
                                                sizeof(corp_rec), sizeof(npc_rec)};

// Number of records of table t, as the tables were allocated.
int32_t tab_recs(int t);

// Counters only move forward; at the top they start again from 1 so that a
// node still sees "changed" rather than a counter stuck on one value.
inline int32_t next_gen(int32_t g) { return g >= INT32_MAX ? 1 : g + 1; }

// Records [first, end) of one table.
struct rec_range {
    int32_t first, end;
};

// One write of an unlock, with what to put back if the unlock cannot finish.
struct pending_write {
    pf_file* f;
    int64_t offset;
    const void* data;
    int32_t bytes;
    std::vector<unsigned char> before;  // what the file held there (a log slot: empty)
    int32_t had;                        // bytes of before to put back; the rest lay past the file's end
    int64_t size_before;                // the file's size when had < bytes (the write grows it)
};

// ---- The change log (change_log.cpp) ------------------------------------------

// The log slot naming the records of table t (runs in record order) that its
// generation now in the header changed, and where that slot lies in the file.
change_rec chng_entry(int t, const std::vector<rec_range>& runs);
int64_t chng_offset(int t, int32_t gen);
// The records of table t that moved from generation from to generation to, added
// to out; false when the log cannot tell (the table must be read whole).
bool chng_since(int t, int32_t from, int32_t to, std::vector<rec_range>& out);
// The same records as ranges in record order, each record once.
std::vector<rec_range> chng_joined(std::vector<rec_range> r);

// ---- The journal (journal.cpp) ------------------------------------------------

// What the journal holds of the change being written.
struct journal_hold {
    bool marked = false;  // its mark may be set: the next lock would finish the change
    int64_t bytes = 0;    // the journal's length
};
// Puts the whole change into the journal and sets its mark, each waited onto the
// disk. True when the game files may now be written (also when the game has no
// journal); false when not, j.marked then telling whether the mark may be set.
bool journal_begin(const std::vector<pending_write>& writes, journal_hold& j);
// The change lies in the files: the mark is cleared and a journal grown far past
// this change is cut back to it.
void journal_end(const journal_hold& j);
// The change is given up: the mark is cleared before anything is put back. False
// when it may still stand (the change then counts as made: the next lock finishes it).
bool journal_take_back();
// Under the game lock: finishes the change of a node that died while writing it,
// in the game directory dir. False when a change is left unfinished (the disk
// failed): nothing may then be written over the files it was writing.
bool journal_replay(const char* dir);
