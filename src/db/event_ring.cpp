// The live-event ring zq_evnt.dat: evt_slots records, event seq in slot
// seq % evt_slots, the newest number in the header's evt_seq.
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "db/db_files.h"
#include "db/sidefiles.h"

namespace {

int64_t slot_offset(int64_t seq) { return (seq % evt_slots) * static_cast<int64_t>(sizeof(event_rec)); }

constexpr int32_t present_secs = 200;  // a heartbeat younger than this: the trader is in the game

// What traders say to each other, as against what the game tells them.
bool is_chat(int32_t kind) {
    return kind == evt_fedcomm || kind == evt_radio || kind == evt_hail || kind == evt_tavern;
}

// Whether event seq would push out of reach an alert for a trader in the game
// whose node has not passed it yet: a node that falls behind catches up from the
// oldest event but one, so that one is what the new event costs it. Chat waits
// rather than do that: a flood of talk must never cost a trader the news that he
// is under attack. A node that died stops counting within present_secs, so chat
// never waits longer.
bool holds_unseen_alert(int32_t seq) {
    event_rec old{};
    const int64_t next = static_cast<int64_t>(seq) + 1;
    if (pf_read(dbf.f_evt, slot_offset(next), &old, sizeof old) != static_cast<int32_t>(sizeof old)) return false;
    if (old.kind != evt_personal || old.seq <= 0 || old.seq >= seq || !db_pnum_ok(old.target)) return false;
    const player_rec& p = db.players[old.target - 1];
    const int64_t age = static_cast<int64_t>(plat_now()) - p.heartbeat;
    return p.in_use && p.online && age < present_secs && p.evt_seen < old.seq;
}

}  // namespace

int32_t evt_post(int32_t kind, int32_t target, int32_t sender, const char* fmt, ...) {
    // A node whose disk failed posts nothing more: what it would tell may not be saved.
    if (!dbf.f_evt || db_io_failed) return 0;
    lock_scope guard;  // db_lock re-read the header, so evt_seq is current

    // A damaged negative counter starts again from 0; at the very top it wraps
    // to 1 (readers then see "new universe" and carry on from there).
    int32_t seq_before = db.hdr.evt_seq;
    int32_t seq = std::max(seq_before, 0);
    seq = seq == INT32_MAX ? 1 : seq + 1;

    if (is_chat(kind) && holds_unseen_alert(seq)) return 0;

    event_rec e{};
    e.seq = seq;
    e.kind = kind;
    e.target = target;
    e.sender = sender;
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(e.text, sizeof e.text, fmt, ap);
        va_end(ap);
    }
    // The slot first, the counter only once the slot holds the whole event: a
    // failed write leaves the ring as it was (the slot put back, a ring that
    // grew cut back), and the counter does not move.
    if (!db_write_whole(dbf.f_evt, slot_offset(seq), &e, sizeof e)) {
        db.hdr.evt_seq = seq_before;
        return 0;
    }
    db.hdr.evt_seq = seq;
    dbf.hdr_dirty = 1;
    return seq;
}

int32_t evt_fetch(int32_t* last, event_rec* out, int32_t cap) {
    if (db.locked || !last || !out || cap <= 0) return 0;
    if (!dbf.f_lock || !dbf.f_hdr || !dbf.f_evt) return 0;

    // Only the lock file and four bytes of the header: the memory copy of the
    // game is neither used nor changed, so no table is reloaded here.
    if (pf_lock(dbf.f_lock) != 0) return 0;  // the next poll asks again
    int32_t cur = 0;
    if (pf_read(dbf.f_hdr, offsetof(game_hdr, evt_seq), &cur, sizeof cur) != sizeof cur) {
        pf_unlock(dbf.f_lock);
        return 0;
    }
    cur = std::max(cur, 0);

    int64_t l = std::max(*last, 0);
    if (cur < l) l = cur;                             // the universe was made anew
    if (cur - l >= evt_slots) l = cur - (evt_slots - 1);  // older ones are overwritten

    // The unseen slots are read in runs, one read per run up to the ring's end
    // (a node behind by many events reads them in a few reads, not one each).
    constexpr int64_t run_max = 64;
    event_rec run[run_max];
    int32_t n = 0;
    for (int64_t k = l + 1; k <= cur && n < cap;) {
        const int64_t count = std::min({cur - k + 1, run_max, evt_slots - k % evt_slots});
        const int32_t want = static_cast<int32_t>(count * static_cast<int64_t>(sizeof(event_rec)));
        const int32_t got = std::max(pf_read(dbf.f_evt, slot_offset(k), run, want), 0);
        for (int64_t i = 0; i < count && n < cap; i++, k++) {
            l = k;
            event_rec& e = run[i];
            // Overwritten or never written (or past the end of the file).
            if ((i + 1) * static_cast<int64_t>(sizeof e) > got || e.seq != k) continue;
            e.text[sizeof e.text - 1] = 0;
            out[n++] = e;
        }
    }
    *last = static_cast<int32_t>(l);
    pf_unlock(dbf.f_lock);
    return n;
}
