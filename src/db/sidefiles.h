// The game's side files: which sectors each trader has explored, the Galactic
// M.A.I.L. waiting for traders, the ring of live events between nodes, and the
// daily log. None is loaded whole; each has its own small access calls. When a
// file could not be opened every call behaves as on an empty file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/records.h"
#include "platform/platform.h"  // ZQ_PRINTF

// ---- Explored sectors (zq_expl.dat) ---------------------------------------
// Trader index i owns B = (num_sectors + 8) / 8 bytes at offset i x B; sector s
// is bit s % 8 of byte s / 8. One trader's region is cached in memory. No lock:
// a region is written only by the node playing that trader (and maintenance).

// Reads the trader's region into the cache (zeros where the file ends); returns
// the bytes read. An index outside the trader table caches nothing.
int32_t expl_load(int32_t pid);
// 1 when the trader has explored the sector, else 0 (also for a sector outside
// 1..num_sectors or an unknown trader).
int expl_get(int32_t pid, int32_t sector);
// Marks the sector explored, in the cache and with a one-byte write to the file.
// Nonzero without writing when it already was; 0 when newly marked, and 0 for a
// sector outside 1..num_sectors or an unknown trader (nothing changes then).
int expl_set(int32_t pid, int32_t sector);
// Number of sectors 1..num_sectors the trader has explored.
int32_t expl_count(int32_t pid);
// Zeroes the trader's region in the file (and in the cache when it is cached).
void expl_clear(int32_t pid);
// Zeroes the regions of every trader whose player number p (index p - 1) has
// gone[p] set, p below n, in as few writes as the runs of such traders allow
// (maintenance's removed traders). Regions past the end of the file are left
// there: they read as nothing explored.
void expl_clear_for(const uint8_t* gone, int32_t n);

// ---- Mail (zq_mail.dat) ---------------------------------------------------
// Slots of mail_rec; a freed slot (in_use 0) is reused lowest first. The file
// never shrinks; it is never allowed past mail_max_slots slots.
constexpr int32_t mail_max_slots = 65536;

// Files one message to the trader with index pid (sender name cut to 23
// characters, text to 159), under the game lock (taken only if not already held).
// 0 stored; -1 unknown trader, no mail file, or the mail file is full;
// mail_over_share when a trader's letter (from_system 0) would give his name more
// than mail_share() slots of the file: no sender can fill it for everyone.
constexpr int mail_over_share = -2;
int32_t mail_share();
int mail_send(int32_t pid, const char* from, const char* text, int from_system);
// Number of the trader's messages whose read byte is 0. No lock.
int32_t mail_count_unread(int32_t pid);
// Copies up to cap of the trader's messages in file order into out (text fields
// always terminated); when slots is given, slots[k] is the slot out[k] came from.
// Returns the count. No lock.
int32_t mail_read_all(int32_t pid, mail_rec* out, int32_t cap, int32_t* slots = nullptr);
// Deletes every message to the trader (a removed trader's mail).
void mail_mark_read(int32_t pid);
// Deletes every message to the traders whose player number p has gone[p] set,
// p below n, in one pass over the file (maintenance's removed traders).
void mail_drop_for(const uint8_t* gone, int32_t n);
// Deletes only the messages a reader was shown: the first n entries of shown and
// slots as mail_read_all returned them. A slot is freed only while it still holds
// exactly the message that was shown, so mail that arrived after the listing, or
// that the reader never reached (beyond the first screenful read, or after an
// aborted listing), stays for the next reading. Returns the number deleted.
int32_t mail_mark_read(int32_t pid, const mail_rec* shown, const int32_t* slots, int32_t n);

// ---- Live events (zq_evnt.dat) --------------------------------------------
// A ring of evt_slots records; event seq lives in slot seq % evt_slots, and the
// header's evt_seq is the newest number.

// Appends one event under the game lock (taken only if not already held): the
// header's evt_seq moves on by one and the text (cut to 175 characters) goes to
// that number's slot. Returns the event's number, 0 when there is no event file.
// Chat (comm-link, radio, hails, tavern) is refused with 0 while the slot it
// would take holds an alert for a trader in the game whose node has not passed
// it (his evt_seen is older).
int32_t evt_post(int32_t kind, int32_t target, int32_t sender, const char* fmt, ...)
    ZQ_PRINTF(4, 5);
// Copies up to cap events after *last into out, advancing *last past every slot
// it looked at. A reader more than evt_slots - 1 behind skips to the oldest event
// still held; a reader ahead of the ring (new universe) restarts at its newest
// number. Returns the count; 0 inside a locked section. Call again while the
// result equals cap.
int32_t evt_fetch(int32_t* last, event_rec* out, int32_t cap);

// ---- Daily log (zq_news.txt) ----------------------------------------------
// Lines "yyyymmdd text\n" in posting order.

constexpr int32_t news_entry_size = 160;

// Appends one line dated today (text cut to 199 characters; line breaks in it
// become blanks). Dropped silently when the log cannot be opened (or the lock
// cannot be taken). The append
// holds the game lock (only the lock file when not already held), which the
// maintenance's rewrite of the log also holds, so no entry is lost to it.
void news_add(const char* fmt, ...) ZQ_PRINTF(1, 2);
// Appends one line per text, as news_add would each, in one write (maintenance
// logs every removed trader at once).
void news_add_all(const std::vector<std::string>& texts);
// Fills out with the most recent log lines dated no earlier than `days` days ago
// (trimmed, each cut to 159 characters, oldest first) and returns the count; lines
// with no text after the date are skipped. 0 when there is no log.
int32_t news_read(char (*out)[news_entry_size], int32_t cap, int32_t days);
