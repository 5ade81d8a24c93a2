// Byte layouts of the engine's own files: the change log zq_chng.dat (which
// records recent writes changed, and the mail hint) and the journal zq_jrnl.dat
// (the change being written, until it is whole). Only src/db/ reads them; like
// the game files they are exact byte layouts, read and written raw.
#pragma once

#include <cstdint>

#include "db/db.h"
#include "db/layout_check.h"
#include "db/records.h"

// ---- zq_chng.dat: the change log -------------------------------------------
//
// tab_count x chng_slots change_rec, table by table: the slot of table t for
// generation g lies at record t x chng_slots + g % chng_slots. One mail_hint_rec
// follows the last slot.

constexpr int32_t chng_slots = 64;  // generations remembered per table
constexpr int32_t chng_ranges = 8;  // record ranges noted per generation

//  OFFSET SIZE  MEANING
//     0     4   gen: the generation the table reached with this write
//     4     4   created_time: the universe's game_hdr.created_time ...
//     8     4   seed: ... and game_hdr.seed (a slot of another universe is not believed)
//    12     4   count: ranges used, 1..chng_ranges
//    16    32   first[8]: first record of each range
//    48    32   end[8]: one past the last record of each range
//    80     4   check: FNV-1a over bytes 0..79, so a torn slot is not believed
struct change_rec {
    int32_t gen;
    int32_t created_time;
    uint32_t seed;
    int32_t count;
    int32_t first[chng_ranges];
    int32_t end[chng_ranges];
    uint32_t check;
};

//  OFFSET SIZE  MEANING
//     0     4   slot: the lowest mail slot that may be free
//     4     4   inverse: ~slot (anything else: no hint)
struct mail_hint_rec {
    int32_t slot;
    int32_t inverse;
};

constexpr int64_t chng_mail_hint_offset =
    static_cast<int64_t>(tab_count) * chng_slots * static_cast<int64_t>(sizeof(change_rec));
static_assert(chng_mail_hint_offset == 26880);

// ---- zq_jrnl.dat: the journal ----------------------------------------------
//
// One journal_head, then count entries, each a journal_entry followed by its
// bytes bytes, to be written at offset of the file the entry names. The journal
// is written whole with magic 0, then the magic alone is set; once the game files
// hold the change the magic is cleared again. A file may run on past the last
// entry (what an earlier, larger change left).

constexpr uint32_t journal_magic_v1 = 0x4C4E524Au;  // "JRNL": the first version, byte-wise check
constexpr uint32_t journal_magic = 0x324E524Au;     // "JRN2": eight bytes a step in four lanes

//  OFFSET SIZE  MEANING
//     0     4   magic: journal_magic while a change is being written, 0 once done
//     4     4   count: entries that follow
//     8     4   bytes: of the entries that follow, with their heads
//    12     4   check: over count, bytes and everything that follows
struct journal_head {
    uint32_t magic;
    int32_t count;
    int32_t bytes;
    uint32_t check;
};

//  OFFSET SIZE  MEANING
//     0     4   file: journal_file_chng, journal_file_game or journal_file_tab + table
//     4     4   bytes: that follow this head
//     8     8   offset: where in that file they go
struct journal_entry {
    int32_t file;
    int32_t bytes;
    int64_t offset;
};

// The files a change writes, by a number that outlives the process.
constexpr int32_t journal_file_chng = 0;  // zq_chng.dat
constexpr int32_t journal_file_game = 1;  // zq_game.dat
constexpr int32_t journal_file_tab = 2;   // the table files follow in table order
constexpr int32_t journal_files = journal_file_tab + tab_count;

ZQ_RECORD(change_rec, 84);
ZQ_AT(change_rec, gen, 0);
ZQ_AT(change_rec, created_time, 4);
ZQ_AT(change_rec, seed, 8);
ZQ_AT(change_rec, count, 12);
ZQ_AT(change_rec, first, 16);
ZQ_AT(change_rec, end, 48);
ZQ_AT(change_rec, check, 80);

ZQ_RECORD(mail_hint_rec, 8);
ZQ_AT(mail_hint_rec, slot, 0);
ZQ_AT(mail_hint_rec, inverse, 4);

ZQ_RECORD(journal_head, 16);
ZQ_AT(journal_head, magic, 0);
ZQ_AT(journal_head, count, 4);
ZQ_AT(journal_head, bytes, 8);
ZQ_AT(journal_head, check, 12);

ZQ_RECORD(journal_entry, 16);
ZQ_AT(journal_entry, file, 0);
ZQ_AT(journal_entry, bytes, 4);
ZQ_AT(journal_entry, offset, 8);
