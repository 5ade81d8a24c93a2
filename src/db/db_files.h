// Engine state that the side files share with the database engine: the game
// directory, the open files, the header mark and the per-table bookkeeping.
// Only src/db/ includes this; the rest of the game goes through db.h.
#pragma once

#include <cstdint>

#include "db/db.h"
#include "platform/platform.h"

struct db_files {
    char g_dir[300];                 // game directory, at most 299 characters
    pf_file* f_lock;                 // zq64.lck: the game lock lives on its byte 0
    pf_file* f_hdr;                  // zq_game.dat
    pf_file* f_tab[tab_count];       // the five tables, in table order
    pf_file* f_expl;                 // zq_expl.dat (null when it could not be opened)
    pf_file* f_mail;                 // zq_mail.dat (likewise)
    pf_file* f_evt;                  // zq_evnt.dat (likewise)
    pf_file* f_chng;                 // zq_chng.dat (likewise; without it reloads are whole tables)
    pf_file* f_jrnl;                 // zq_jrnl.dat (likewise; without it a change is written straight)
    uint8_t hdr_dirty;               // the header must be written at unlock
    uint8_t hold_failed;             // a read failed in this lock hold: its unlock writes nothing
    uint8_t reload_all;              // memory may differ from the files: the next lock reloads all
    uint8_t view_fresh;              // memory was brought up to date since the caller's last key
    int32_t my_gen[tab_count];       // generation of each table as last loaded or written
    int32_t dirty_any[tab_count];    // some record of the table is marked
    uint8_t* dirty[tab_count];       // one mark byte per record, sized like the table
};
extern db_files dbf;

// Notes that a read or write of a game file failed (db_io_failed).
void db_note_io_failure();

// Waits until what was written to f lies on the disk, unless db_sync_writes is
// off; false when the system says it could not.
bool db_sync(pf_file* f);

// Writes count bytes at offset whole, or leaves the file as it was: when the
// write fails (a full disk), what lay there is put back and a file that grew is
// cut back to its size, and the failure is noted. For the side files, whose
// writes are each one slot or region that must never be left half there.
bool db_write_whole(pf_file* f, int64_t offset, const void* data, int32_t count);

// Forgets the cached explored-sector region; called whenever a game is opened or
// created, since the region size follows the sector count.
void expl_reset();

// The lowest mail slot that may be free (every slot below it held a message when
// last looked at), kept beside the change log so that every node's mail_send
// starts its search there; 0 when unknown. Read and moved only under the lock.
int32_t mail_free_from();
void mail_free_from_set(int32_t slot);
