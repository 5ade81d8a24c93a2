// The journal. One unlock writes several files (log slots, header, records of
// several tables). A node killed between those writes would leave half a change:
// a sector's group gone but the attacker's losses not, fighters recalled but
// still in the sector. So the whole change goes to zq_jrnl.dat first, in one
// write with a check; then the files; then the journal is marked done. The next
// lock (or open) that finds a whole journal not marked done writes it again, so a
// change is in the files entirely or not at all. A journal cut short fails its
// check: the files were not touched yet.
// Against a power cut (which takes back whatever still waited in the system's
// memory, in any order) the journal is written with its mark clear and waited
// onto the disk, then the mark set and waited onto the disk, and only then are
// the game files written; they are on the disk before the mark is cleared again.
// A mark that could not be set or waited for is taken back before the caller
// hears that his change failed: a mark left standing makes the next lock finish
// the change, so once it cannot be taken back the change counts as made.
// Journals of the first version ("JRNL") carry a byte-wise check; this one's
// ("JRN2") reads eight bytes a step in four lanes, since the nightly pass
// journals whole tables and the byte-wise check cost it more than their writes.
// A journal of either kind left by a dead node is finished.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "db/engine.h"
#include "platform/platform.h"

namespace {

const char* journal_file_name(int id) {
    return id == journal_file_chng   ? fn_chng
           : id == journal_file_game ? fn_game
                                     : db_table_files[id - journal_file_tab];
}
int journal_file_id(const pf_file* f) {
    if (f && f == dbf.f_chng) return journal_file_chng;
    if (f && f == dbf.f_hdr) return journal_file_game;
    for (int t = 0; t < tab_count; t++)
        if (f && f == dbf.f_tab[t]) return journal_file_tab + t;
    return -1;
}

uint32_t journal_check_v1(const journal_head& h, const unsigned char* body) {
    uint32_t c = 2166136261u;
    auto add = [&c](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t k = 0; k < n; k++) c = (c ^ b[k]) * 16777619u;
    };
    add(&h.count, sizeof h.count);
    add(&h.bytes, sizeof h.bytes);
    add(body, static_cast<size_t>(h.bytes));
    return c;
}

uint32_t journal_check(const journal_head& h, const unsigned char* body) {
    constexpr uint64_t mul = 0xff51afd7ed558ccdull;
    auto mix = [](uint64_t c, uint64_t w) {
        c = (c ^ w) * mul;
        return c ^ (c >> 29);
    };
    const size_t n = static_cast<size_t>(h.bytes);
    uint64_t lane[4] = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull,
                        static_cast<uint32_t>(h.count) | static_cast<uint64_t>(static_cast<uint32_t>(h.bytes)) << 32};
    size_t at = 0;
    for (; at + 32 <= n; at += 32) {
        uint64_t w[4];
        std::memcpy(w, body + at, sizeof w);
        for (int k = 0; k < 4; k++) lane[k] = mix(lane[k], w[k]);
    }
    for (int k = 0; at < n; at += 8, k++) {
        uint64_t w = 0;
        std::memcpy(&w, body + at, std::min<size_t>(8, n - at));
        lane[k] = mix(lane[k], w);
    }
    uint64_t c = lane[3];
    for (int k = 0; k < 3; k++) c = mix(c, lane[k]);
    c = mix(c, n);
    return static_cast<uint32_t>(c ^ (c >> 32));
}

// Sets (magic) or clears (0) the journal's mark; false when the write failed.
bool journal_set_mark(uint32_t magic) {
    return dbf.f_jrnl && pf_write(dbf.f_jrnl, 0, &magic, sizeof magic) == static_cast<int32_t>(sizeof magic);
}

// False only when the journal reads back with its mark clear: a journal that
// cannot be read may still carry the mark for the next node.
bool journal_may_be_marked() {
    uint32_t magic = 0;
    if (pf_read(dbf.f_jrnl, 0, &magic, sizeof magic) != static_cast<int32_t>(sizeof magic)) return true;
    return magic != 0;
}

// A journal file this many bytes long, and four times the change just written,
// is cut back to that change: one nightly pass over a large game must not leave
// every later move reading and keeping megabytes.
constexpr int64_t journal_keep_bytes = 256 * 1024;

// The whole change in one write, its mark still clear; false when it could not be
// written whole. *length: the journal's bytes.
bool journal_write(const std::vector<pending_write>& writes, int64_t* length) {
    if (!dbf.f_jrnl) return false;
    std::vector<unsigned char> buf(sizeof(journal_head));
    for (const pending_write& w : writes) {
        const journal_entry e{journal_file_id(w.f), w.bytes, w.offset};
        if (e.file < 0 || !w.data) return false;
        const auto* eb = reinterpret_cast<const unsigned char*>(&e);
        buf.insert(buf.end(), eb, eb + sizeof e);
        const auto* d = static_cast<const unsigned char*>(w.data);
        buf.insert(buf.end(), d, d + w.bytes);
    }
    if (buf.size() > static_cast<size_t>(INT32_MAX)) return false;
    journal_head h{0, static_cast<int32_t>(writes.size()), static_cast<int32_t>(buf.size() - sizeof(journal_head)), 0};
    h.check = journal_check(h, buf.data() + sizeof h);
    std::memcpy(buf.data(), &h, sizeof h);
    *length = static_cast<int64_t>(buf.size());
    return pf_write(dbf.f_jrnl, 0, buf.data(), static_cast<int32_t>(buf.size())) == static_cast<int32_t>(buf.size());
}

}  // namespace

bool journal_begin(const std::vector<pending_write>& writes, journal_hold& j) {
    j = journal_hold{};
    if (!dbf.f_jrnl) return true;
    bool ok = journal_write(writes, &j.bytes) && db_sync(dbf.f_jrnl);
    j.marked = ok;
    return ok && journal_set_mark(journal_magic) && db_sync(dbf.f_jrnl);
}

void journal_end(const journal_hold& j) {
    if (!j.marked) return;
    // A mark that stays only makes the next lock write the same change again.
    journal_set_mark(0);
    if (pf_size(dbf.f_jrnl) > std::max(journal_keep_bytes, 4 * j.bytes)) pf_truncate(dbf.f_jrnl, j.bytes);
}

bool journal_take_back() {
    if (!journal_set_mark(0) && journal_may_be_marked()) return false;
    db_sync(dbf.f_jrnl);
    return true;
}

bool journal_replay(const char* dir) {
    auto path_of = [dir](const char* name, char(&path)[400]) {
        int len = std::snprintf(path, sizeof path, "%s%c%s", dir, plat_dirsep(), name);
        return len > 0 && len < static_cast<int>(sizeof path);
    };
    auto open_file = [&](const char* name) {
        char path[400];
        return path_of(name, path) ? pf_open(path, 0) : nullptr;
    };
    const bool ours = dbf.f_jrnl && std::strcmp(dir, dbf.g_dir) == 0;
    // A game without a journal (an older one, or none written yet) has nothing
    // to finish; looking must not leave an open error for the sysop's message.
    char jpath[400];
    if (!ours && (!path_of(fn_jrnl, jpath) || !plat_exists(jpath))) return true;
    pf_file* j = ours ? dbf.f_jrnl : pf_open(jpath, 0);
    if (!j) return true;
    journal_head h{};
    std::vector<unsigned char> body;
    // A damaged journal never asks for more memory than the file holds.
    const bool begun = pf_read(j, 0, &h, sizeof h) == static_cast<int32_t>(sizeof h) &&
                       (h.magic == journal_magic || h.magic == journal_magic_v1);
    bool whole = begun && h.count > 0 && h.bytes > 0 && h.bytes <= pf_size(j) - static_cast<int64_t>(sizeof h);
    if (whole) {
        body.resize(static_cast<size_t>(h.bytes));
        whole =
            pf_read(j, sizeof h, body.data(), h.bytes) == h.bytes &&
            (h.magic == journal_magic ? journal_check(h, body.data()) : journal_check_v1(h, body.data())) == h.check;
    }
    bool done = whole;
    pf_file* files[journal_files] = {};
    size_t at = 0;
    for (int32_t k = 0; whole && k < h.count; k++) {
        journal_entry e{};
        if (at + sizeof e > body.size()) break;
        std::memcpy(&e, body.data() + at, sizeof e);
        at += sizeof e;
        if (e.file < 0 || e.file >= journal_files || e.bytes < 0 || e.offset < 0 ||
            static_cast<size_t>(e.bytes) > body.size() - at)
            break;
        if (!files[e.file]) files[e.file] = open_file(journal_file_name(e.file));
        done = files[e.file] && pf_write(files[e.file], e.offset, body.data() + at, e.bytes) == e.bytes && done;
        at += static_cast<size_t>(e.bytes);
    }
    // The files reach the disk before the mark that would write them again goes.
    for (pf_file*& f : files) {
        if (f) done = db_sync(f) && done;
        f = pf_close(f);
    }
    // A write that failed leaves the journal for the next lock to try again.
    bool clear = !begun;
    if (done || (begun && !whole)) {
        const uint32_t cleared = 0;
        clear = pf_write(j, 0, &cleared, sizeof cleared) == static_cast<int32_t>(sizeof cleared);
    }
    if (!ours) pf_close(j);
    return clear;
}

void db_journal_finish(const char* dir) { journal_replay(dir && *dir ? dir : "."); }
