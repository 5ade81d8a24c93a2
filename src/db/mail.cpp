// Galactic M.A.I.L.: message slots in zq_mail.dat, reused lowest first.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "db/db_files.h"
#include "db/sidefiles.h"

namespace {

constexpr int32_t chunk_slots = 128;  // slots read per file access when scanning

int32_t slot_count() {
    if (!dbf.f_mail) return 0;
    int64_t n = pf_size(dbf.f_mail) / static_cast<int64_t>(sizeof(mail_rec));
    return static_cast<int32_t>(std::clamp<int64_t>(n, 0, mail_max_slots));
}

int64_t slot_offset(int32_t slot) { return static_cast<int64_t>(slot) * sizeof(mail_rec); }

// A record as the game hands it out: text fields terminated inside their size,
// whatever the file held.
void terminate_texts(mail_rec& m) {
    m.from[sizeof m.from - 1] = 0;
    m.text[sizeof m.text - 1] = 0;
}

// Calls visit(slot, record) for every whole slot in file order, from slot from on,
// until it returns false. Slots the file does not fully hold are not visited.
template <class Visit>
void scan_slots(Visit visit, int32_t from = 0) {
    int32_t n = slot_count();
    mail_rec buf[chunk_slots];
    for (int32_t first = std::max(from, 0); first < n; first += chunk_slots) {
        int32_t want = std::min(chunk_slots, n - first);
        int32_t got = pf_read(dbf.f_mail, slot_offset(first), buf,
                              want * static_cast<int32_t>(sizeof(mail_rec)));
        int32_t whole = std::max(got, 0) / static_cast<int32_t>(sizeof(mail_rec));
        for (int32_t k = 0; k < whole; k++)
            if (!visit(first + k, buf[k])) return;
        if (whole < want) return;
    }
}

bool addressed_to(const mail_rec& m, int32_t pid) { return m.in_use && m.to == pid + 1; }

// Only the in-use byte changes, so even a write cut short leaves the slot whole:
// either still the message or already free.
void free_slot(int32_t slot, mail_rec m) {
    m.in_use = 0;
    if (pf_write(dbf.f_mail, slot_offset(slot), &m, sizeof m) != static_cast<int32_t>(sizeof m))
        db_note_io_failure();
}

// A slot was freed: the search for a free slot must start no later than it.
void freed_from(int32_t lowest) {
    if (lowest < mail_free_from()) mail_free_from_set(lowest);
}

void copy_text(char* dst, size_t size, const char* src) {
    std::memset(dst, 0, size);
    if (src) std::strncpy(dst, src, size - 1);
}

// Whether the letters in the file signed with this trader's name already fill his
// share. A file no longer than one share cannot hold more of his: not read.
bool over_share(const char* from) {
    const int32_t share = mail_share();
    if (slot_count() < share) return false;
    char name[sizeof mail_rec::from];
    copy_text(name, sizeof name, from);
    int32_t held = 0;
    scan_slots([&](int32_t, const mail_rec& m) {
        if (m.in_use && !m.from_system && std::strncmp(m.from, name, sizeof name - 1) == 0) held++;
        return held < share;
    });
    return held >= share;
}

}  // namespace

int32_t mail_share() { return mail_max_slots / std::max(db.hdr.max_players, 1); }

int mail_send(int32_t pid, const char* from, const char* text, int from_system) {
    // A node whose disk failed sends nothing more: what the mail tells may not be saved.
    if (!db_player_ok(pid) || !dbf.f_mail || db_io_failed) return -1;
    lock_scope guard;
    if (!from_system && over_share(from)) return mail_over_share;

    // Every slot below the hint is taken, so the search for the lowest free slot
    // starts there instead of at the start of a possibly full file.
    int32_t have = slot_count();
    int32_t slot = have;
    scan_slots(
        [&](int32_t s, const mail_rec& m) {
            if (m.in_use) return true;
            slot = s;
            return false;
        },
        std::min(mail_free_from(), slot));
    if (slot >= mail_max_slots) return -1;

    mail_rec m{};
    m.in_use = 1;
    m.read = 0;
    m.from_system = from_system ? 1 : 0;
    m.to = pid + 1;
    m.sent_time = plat_now();
    copy_text(m.from, sizeof m.from, from);
    copy_text(m.text, sizeof m.text, text);
    // Never a half-written message: the free slot goes back as it was, a slot
    // added at the end is cut off again.
    if (!db_write_whole(dbf.f_mail, slot_offset(slot), &m, sizeof m)) return -1;
    mail_free_from_set(slot + 1);
    return 0;
}

int32_t mail_count_unread(int32_t pid) {
    if (!db_player_ok(pid)) return 0;
    int32_t c = 0;
    scan_slots([&](int32_t, const mail_rec& m) {
        if (addressed_to(m, pid) && m.read == 0) c++;
        return true;
    });
    return c;
}

int32_t mail_read_all(int32_t pid, mail_rec* out, int32_t cap, int32_t* slots) {
    if (!db_player_ok(pid) || !out || cap <= 0) return 0;
    int32_t c = 0;
    scan_slots([&](int32_t s, const mail_rec& m) {
        if (!addressed_to(m, pid)) return true;
        out[c] = m;
        terminate_texts(out[c]);
        if (slots) slots[c] = s;
        return ++c < cap;
    });
    return c;
}

void mail_mark_read(int32_t pid) {
    if (!db_player_ok(pid) || !dbf.f_mail) return;
    lock_scope guard;
    int32_t lowest = INT32_MAX;
    scan_slots([&](int32_t s, const mail_rec& m) {
        if (!addressed_to(m, pid)) return true;
        free_slot(s, m);
        lowest = std::min(lowest, s);
        return true;
    });
    freed_from(lowest);
}

void mail_drop_for(const uint8_t* gone, int32_t n) {
    if (!gone || n <= 0 || !dbf.f_mail) return;
    lock_scope guard;
    // Large blocks, each written back in one piece when it freed anything: a
    // full file of removed traders' mail costs a few dozen reads and writes.
    constexpr int32_t block = 2048;
    std::vector<mail_rec> buf(block);
    const int32_t count = slot_count();
    const int32_t rec = static_cast<int32_t>(sizeof(mail_rec));
    int32_t lowest = INT32_MAX;
    for (int32_t first = 0; first < count; first += block) {
        const int32_t want = std::min(block, count - first);
        const int32_t whole = std::max(pf_read(dbf.f_mail, slot_offset(first), buf.data(), want * rec), 0) / rec;
        int32_t lo = whole, hi = -1;
        for (int32_t k = 0; k < whole; k++) {
            mail_rec& m = buf[k];
            if (!m.in_use || m.to < 1 || m.to >= n || !gone[m.to]) continue;
            m.in_use = 0;
            lo = std::min(lo, k);
            hi = k;
        }
        if (hi >= lo) {
            // Only in-use bytes change: a write cut short leaves every slot whole.
            const int32_t bytes = (hi - lo + 1) * rec;
            if (pf_write(dbf.f_mail, slot_offset(first + lo), &buf[lo], bytes) != bytes) db_note_io_failure();
            lowest = std::min(lowest, first + lo);
        }
        if (whole < want) break;
    }
    freed_from(lowest);
}

int32_t mail_mark_read(int32_t pid, const mail_rec* shown, const int32_t* slots, int32_t n) {
    if (!db_player_ok(pid) || !dbf.f_mail || !shown || !slots || n <= 0) return 0;
    lock_scope guard;
    int32_t have = slot_count();
    int32_t deleted = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t s = slots[i];
        if (s < 0 || s >= have || !addressed_to(shown[i], pid)) continue;
        mail_rec now{};
        if (pf_read(dbf.f_mail, slot_offset(s), &now, sizeof now) !=
            static_cast<int32_t>(sizeof now))
            continue;
        terminate_texts(now);
        mail_rec was = shown[i];
        terminate_texts(was);
        if (std::memcmp(&now, &was, sizeof now) != 0) continue;  // slot reused meanwhile
        free_slot(s, now);
        freed_from(s);
        deleted++;
    }
    return deleted;
}
