// The game database engine: open, create, lock and reload by generation, write
// back dirty record runs.
#include "db/db.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "db/engine.h"
#include "db/survey.h"
#include "platform/platform.h"

db_state db;
db_files dbf;
int db_io_failed = 0;
int db_sync_writes = 1;

void db_note_io_failure() { db_io_failed = 1; }

bool db_sync(pf_file* f) { return !db_sync_writes || pf_sync(f) == 0; }

bool db_write_whole(pf_file* f, int64_t offset, const void* data, int32_t count) {
    if (!f || count <= 0) return f != nullptr;
    const int64_t size_before = pf_size(f);
    std::vector<unsigned char> before;
    int32_t had = 0;
    if (offset < size_before) {
        before.resize(static_cast<size_t>(count));
        had = std::max(pf_read(f, offset, before.data(), count), 0);
    }
    if (pf_write(f, offset, data, count) == count) return true;
    if (had > 0) pf_write(f, offset, before.data(), had);
    if (pf_size(f) > size_before) pf_truncate(f, size_before);
    db_note_io_failure();
    return false;
}

int db_refresh_per_key = 0;

namespace {

// The memory behind the db table pointers and the mark arrays.
struct table_deleter {
    size_t bytes = 0;
    void operator()(void* p) const { plat_table_free(p, bytes); }
};
template <class T>
using table_mem = std::unique_ptr<T[], table_deleter>;
table_mem<sector_rec> sector_mem;
table_mem<player_rec> player_mem;
table_mem<planet_rec> planet_mem;
table_mem<corp_rec> corp_mem;
table_mem<npc_rec> npc_mem;
std::vector<uint8_t> mark_mem[tab_count];
// The marked records of each table in marking order, so an unlock finds them
// without looking at every mark of a large table.
std::vector<int32_t> mark_list[tab_count];

// A zeroed table of n records. Large tables come as fresh zero pages from the
// system (huge ones where it has them), so a session start touches each page
// once, in the file read, instead of clearing megabytes first.
template <class T>
T* zeroed_table(table_mem<T>& mem, int32_t n) {
    const size_t bytes = (n > 0 ? static_cast<size_t>(n) : 1) * sizeof(T);
    mem = table_mem<T>(static_cast<T*>(plat_table_alloc(bytes)), table_deleter{bytes});
    if (!mem) throw std::bad_alloc();
    return mem.get();
}

// Table sizes the memory was allocated for. A header re-read under the lock has
// these put back, so every loop over hdr sizes stays inside the tables even if
// the file on disk was damaged or replaced meanwhile.
int32_t alloc_size[5];  // num_sectors, max_players, max_planets, max_corps, num_npcs

}  // namespace

int32_t tab_recs(int t) {
    switch (t) {
    case tab_sectors: return alloc_size[0] + 1;
    case tab_players: return alloc_size[1];
    case tab_planets: return alloc_size[2];
    case tab_corps: return alloc_size[3] + 1;
    default: return alloc_size[4];
    }
}

bool db_sizes_sane(const game_hdr& h) {
    return h.num_sectors >= 0 && h.num_sectors <= db_max_sectors && h.max_players >= 0 &&
           h.max_players <= db_max_players && h.max_planets >= 0 && h.max_planets <= db_max_planets &&
           h.max_corps >= 0 && h.max_corps <= db_max_corps && h.num_npcs >= 0 && h.num_npcs <= db_max_npcs;
}

std::array<int64_t, tab_count> db_table_bytes(const game_hdr& h) {
    return {
        (static_cast<int64_t>(h.num_sectors) + 1) * static_cast<int64_t>(sizeof(sector_rec)),
        static_cast<int64_t>(h.max_players) * static_cast<int64_t>(sizeof(player_rec)),
        static_cast<int64_t>(h.max_planets) * static_cast<int64_t>(sizeof(planet_rec)),
        (static_cast<int64_t>(h.max_corps) + 1) * static_cast<int64_t>(sizeof(corp_rec)),
        static_cast<int64_t>(h.num_npcs) * static_cast<int64_t>(sizeof(npc_rec)),
    };
}

namespace {

void* tab_ptr(int i) {
    switch (i) {
    case tab_sectors: return db.sectors;
    case tab_players: return db.players;
    case tab_planets: return db.planets;
    case tab_corps: return db.corps;
    default: return db.npcs;
    }
}

int32_t tab_bytes(int i) { return tab_recs(i) * rec_size[i]; }

bool header_is_game(const game_hdr& h) {
    return std::memcmp(h.magic, db_magic, 7) == 0 && h.version == db_version;
}

void keep_allocated_sizes(game_hdr& h) {
    h.num_sectors = alloc_size[0];
    h.max_players = alloc_size[1];
    h.max_planets = alloc_size[2];
    h.max_corps = alloc_size[3];
    h.num_npcs = alloc_size[4];
}

// Allocates the five tables and their mark arrays, zero-filled, from the header's
// sizes (already checked sane) and clears every mark.
void alloc_tables() {
    alloc_size[0] = db.hdr.num_sectors;
    alloc_size[1] = db.hdr.max_players;
    alloc_size[2] = db.hdr.max_planets;
    alloc_size[3] = db.hdr.max_corps;
    alloc_size[4] = db.hdr.num_npcs;
    db.sectors = zeroed_table(sector_mem, tab_recs(tab_sectors));
    db.players = zeroed_table(player_mem, tab_recs(tab_players));
    db.planets = zeroed_table(planet_mem, tab_recs(tab_planets));
    db.corps = zeroed_table(corp_mem, tab_recs(tab_corps));
    db.npcs = zeroed_table(npc_mem, tab_recs(tab_npcs));
    for (int i = 0; i < tab_count; i++) {
        mark_mem[i].assign(tab_recs(i), 0);
        mark_list[i].clear();
        dbf.dirty[i] = mark_mem[i].data();
        dbf.dirty_any[i] = 0;
    }
}

// Every text field ends inside its size in memory, even when a damaged file held
// no NUL in it, so no reader ever runs past a field. Sound files are unchanged:
// their fields end in a NUL already.
template <size_t N>
void terminate(char (&text)[N]) {
    text[N - 1] = 0;
}

void terminate_header_texts(game_hdr& h) {
    for (auto& name : h.nebula_names) terminate(name);
    terminate(h.tavern_notice);
    terminate(h.tavern_notice_by);
    for (auto& line : h.graffiti) terminate(line);
}

// Terminates the text fields of records [first, end) of table i (one pass per
// table kind, so the loop stays a plain walk over the records just read).
void terminate_texts(int i, int32_t first, int32_t end) {
    switch (i) {
    case tab_sectors:
        for (int32_t k = first; k < end; k++) {
            terminate(db.sectors[k].port_name);
            terminate(db.sectors[k].beacon);
        }
        break;
    case tab_players:
        for (int32_t k = first; k < end; k++) {
            terminate(db.players[k].alias);
            terminate(db.players[k].bbs_name);
            terminate(db.players[k].ship_name);
        }
        break;
    case tab_planets:
        for (int32_t k = first; k < end; k++) terminate(db.planets[k].name);
        break;
    case tab_corps:
        for (int32_t k = first; k < end; k++) {
            terminate(db.corps[k].name);
            terminate(db.corps[k].password);
        }
        break;
    default:
        for (int32_t k = first; k < end; k++) {
            terminate(db.npcs[k].name);
            terminate(db.npcs[k].ship_name);
        }
        break;
    }
}

// True when a read of want bytes at offset brought fewer than the file holds
// there: the disk failed, as against a file that simply ends early.
bool read_failed(pf_file* f, int64_t offset, int32_t want, int32_t got) {
    if (got >= want) return false;
    int64_t there = pf_size(f) - offset;
    int64_t expect = there < 0 ? 0 : there < want ? there : want;
    return got < expect;
}

// Reads records [first, end) of table i from the file; what the file does not
// supply reads as zero records (a short or missing file is a table of empty slots).
// False when the read failed: those records in memory are then not to be trusted.
bool load_records(int i, int32_t first, int32_t end) {
    auto* p = static_cast<unsigned char*>(tab_ptr(i));
    if (!p || first < 0 || end > tab_recs(i) || first >= end) return true;
    unsigned char* at = p + static_cast<size_t>(first) * rec_size[i];
    int64_t offset = static_cast<int64_t>(first) * rec_size[i];
    int32_t want = (end - first) * rec_size[i];
    int32_t got = dbf.f_tab[i] ? pf_read(dbf.f_tab[i], offset, at, want) : 0;
    if (got < 0) got = 0;
    bool failed = dbf.f_tab[i] && read_failed(dbf.f_tab[i], offset, want, got);
    if (got < want) std::memset(at + got, 0, static_cast<size_t>(want - got));
    terminate_texts(i, first, end);
    return !failed;
}

bool load_table(int i) { return load_records(i, 0, tab_recs(i)); }

// Records a few apart are read or written in one piece with what lies between
// them (which is then left as it was): a syscall costs more than 4 KB of copying.
constexpr int32_t span_gap_bytes = 4096;     // runs closer than this share a read or write
constexpr int32_t span_max_bytes = 1 << 20;  // the most one shared read or write carries

// Reads the ranges (in record order, apart) of table t; neighbours a few records
// apart share one read of the span they lie in, from which only the ranges are
// taken: a record the log does not name keeps what memory holds. False when a
// read failed.
bool load_ranges(int t, const std::vector<rec_range>& rr) {
    auto* p = static_cast<unsigned char*>(tab_ptr(t));
    if (!p) return true;
    const int64_t rs = rec_size[t];
    std::vector<unsigned char> buf;
    bool ok = true;
    size_t start = 0;
    for (size_t k = 1; k <= rr.size(); k++) {
        if (k < rr.size() && (rr[k].first - rr[k - 1].end) * rs <= span_gap_bytes &&
            (rr[k].end - rr[start].first) * rs <= span_max_bytes)
            continue;
        if (k - start == 1) {
            ok = load_records(t, rr[start].first, rr[start].end) && ok;
            start = k;
            continue;
        }
        const int32_t first = rr[start].first;
        const int64_t offset = first * rs;
        const int32_t want = static_cast<int32_t>((rr[k - 1].end - first) * rs);
        buf.assign(static_cast<size_t>(want), 0);  // what the file does not hold reads as zeros
        int32_t got = dbf.f_tab[t] ? std::max(pf_read(dbf.f_tab[t], offset, buf.data(), want), 0) : 0;
        if (dbf.f_tab[t] && read_failed(dbf.f_tab[t], offset, want, got)) ok = false;
        for (size_t i = start; i < k; i++) {
            std::memcpy(p + rr[i].first * rs, buf.data() + (rr[i].first - first) * rs,
                        static_cast<size_t>((rr[i].end - rr[i].first) * rs));
            terminate_texts(t, rr[i].first, rr[i].end);
        }
        start = k;
    }
    return ok;
}

// Brings table t from generation my_gen to the header's: the logged records, or
// the whole table when the log cannot say which. False when a read failed.
bool catch_up(int t) {
    std::vector<rec_range> changed;
    bool ok = true;
    if (chng_since(t, dbf.my_gen[t], db.hdr.gen[t], changed))
        ok = load_ranges(t, chng_joined(std::move(changed)));
    else
        ok = load_table(t);
    dbf.my_gen[t] = db.hdr.gen[t];
    return ok;
}

// An empty directory means the current one, never the root of the file system.
void set_dir(const char* dir) {
    std::snprintf(dbf.g_dir, sizeof dbf.g_dir, "%s", dir && *dir ? dir : ".");
}

pf_file* open_in_dir(const char* name, int create) {
    char path[400];
    int len = db_path(path, sizeof path, name);
    if (len < 0 || len >= static_cast<int>(sizeof path)) return nullptr;
    return pf_open(path, create);
}

void close_files() {
    dbf.f_chng = pf_close(dbf.f_chng);
    dbf.f_jrnl = pf_close(dbf.f_jrnl);
    dbf.f_expl = pf_close(dbf.f_expl);
    dbf.f_mail = pf_close(dbf.f_mail);
    dbf.f_evt = pf_close(dbf.f_evt);
    for (auto& f : dbf.f_tab) f = pf_close(f);
    dbf.f_hdr = pf_close(dbf.f_hdr);
    dbf.f_lock = pf_close(dbf.f_lock);
}

// Back to "no game": files closed, state zeroed (the tables of an earlier game
// stay allocated until the next alloc_tables replaces them).
void reset_state() {
    close_files();
    std::memset(&db.hdr, 0, sizeof db.hdr);
    db.sectors = nullptr;
    db.players = nullptr;
    db.planets = nullptr;
    db.corps = nullptr;
    db.npcs = nullptr;
    db.locked = 0;
    dbf.hdr_dirty = 0;
    dbf.hold_failed = 0;
    dbf.reload_all = 0;
    dbf.view_fresh = 0;
    db_io_failed = 0;
    for (int i = 0; i < tab_count; i++) {
        dbf.my_gen[i] = 0;
        dbf.dirty_any[i] = 0;
        dbf.dirty[i] = nullptr;
        mark_list[i].clear();
    }
    for (auto& s : alloc_size) s = 0;
    expl_reset();
}

// Opens the side files, creating them only when create is set; the change log
// and the journal are created either way (games of earlier versions have none).
// False when one of the first three could not be opened.
bool open_side_files(int create) {
    dbf.f_expl = open_in_dir(fn_expl, create);
    dbf.f_mail = open_in_dir(fn_mail, create);
    dbf.f_evt = open_in_dir(fn_evnt, create);
    dbf.f_chng = open_in_dir(fn_chng, 1);
    dbf.f_jrnl = open_in_dir(fn_jrnl, 1);
    return dbf.f_expl && dbf.f_mail && dbf.f_evt;
}

int32_t mark(int t, int32_t idx) {
    if (!dbf.dirty[t] || idx < 0 || idx >= tab_recs(t)) return idx;
    if (!dbf.dirty[t][idx]) mark_list[t].push_back(idx);
    dbf.dirty[t][idx] = 1;
    dbf.dirty_any[t] = 1;
    return idx;
}

// The marked records of table t as runs of neighbours, in record order; the
// marks are cleared.
std::vector<rec_range> take_runs(int t) {
    std::vector<int32_t>& list = mark_list[t];
    std::sort(list.begin(), list.end());
    std::vector<rec_range> runs;
    for (int32_t idx : list) {
        dbf.dirty[t][idx] = 0;
        if (!runs.empty() && runs.back().end == idx)
            runs.back().end++;
        else
            runs.push_back({idx, idx + 1});
    }
    list.clear();
    return runs;
}

// Forgets every mark and the header's: what the lock hold changed is given up.
void drop_marks() {
    for (int t = 0; t < tab_count; t++) {
        for (int32_t idx : mark_list[t]) dbf.dirty[t][idx] = 0;
        mark_list[t].clear();
        dbf.dirty_any[t] = 0;
    }
    dbf.hdr_dirty = 0;
}

bool hold_changed() {
    bool any = dbf.hdr_dirty;
    for (int t = 0; t < tab_count; t++) any = any || dbf.dirty_any[t];
    return any;
}

// The header as db_lock read it, whole: under the lock it is still what the file
// holds, so an unlock need not read it again to be able to put it back.
game_hdr hdr_at_lock;
bool hdr_at_lock_whole = false;

// Reads what w will overwrite, unless that is known already; false when the disk
// failed to deliver it.
bool read_before(pending_write& w) {
    if (w.had == w.bytes) return true;
    w.before.resize(static_cast<size_t>(w.bytes));
    int32_t got = std::max(pf_read(w.f, w.offset, w.before.data(), w.bytes), 0);
    w.had = got;
    if (got == w.bytes) return true;
    w.size_before = pf_size(w.f);
    return !read_failed(w.f, w.offset, w.bytes, got);
}

// Marked runs a few records apart go out as one write of the span they lie in:
// the span as the file holds it (read for the putting back anyway) with the runs
// laid over, so only marked records change in the file, while a pass that marks
// every port costs a few writes instead of thousands.

struct table_span {
    size_t write;     // its entry among the pending writes
    int t;
    size_t from, to;  // its runs, [from, to) of the table's runs
};

// The span's bytes to write: what the file held there, the runs over it.
void compose_span(const table_span& s, const std::vector<rec_range>& runs, pending_write& w,
                  std::vector<unsigned char>& out) {
    const int32_t rs = rec_size[s.t];
    const auto* base = static_cast<const unsigned char*>(tab_ptr(s.t));
    const int32_t first = runs[s.from].first;
    out = w.before;  // past the file's end: zeros, as the file would read there
    for (size_t k = s.from; k < s.to; k++)
        std::memcpy(out.data() + static_cast<size_t>(runs[k].first - first) * rs,
                    base + static_cast<size_t>(runs[k].first) * rs,
                    static_cast<size_t>(runs[k].end - runs[k].first) * rs);
    w.data = out.data();
}

// Writes what the lock hold changed: for each table written, its slot of the
// change log, then the header with those generations moved on, then the record
// runs (neighbours sharing a write, see above). Before the first write it reads
// what the record writes replace (the header is known from db_lock); when a write
// fails, everything already written is put back in reverse order (each record
// whole as it was, the header as it was, the log slots empty, a table that grew
// cut back), so the other nodes find the game as it was. If even the putting
// back fails, what is left is still no half change for a reader that trusts the
// log: the records are put back first, and a header or log slot left behind only
// makes readers load the old records again. False (with db.hdr's generations as
// before) when the hold could not be written.
bool write_hold() {
    std::vector<rec_range> runs[tab_count];
    int32_t gen_before[tab_count];
    std::array<change_rec, tab_count> logs{};
    bool tables = false;
    for (int t = 0; t < tab_count; t++) {
        gen_before[t] = db.hdr.gen[t];
        if (!dbf.dirty_any[t]) continue;
        runs[t] = take_runs(t);
        dbf.dirty_any[t] = 0;
        if (runs[t].empty()) continue;
        db.hdr.gen[t] = next_gen(db.hdr.gen[t]);
        dbf.hdr_dirty = 1;
        tables = true;
    }
    if (!tables && !(dbf.hdr_dirty && dbf.f_hdr)) return true;

    // The order of the writes: log slots, header, records. A log slot is not read
    // first: it is put back empty, which tells a reader no more than a slot of an
    // older generation would (read the table whole).
    std::vector<pending_write> writes;
    writes.reserve(16);
    for (int t = 0; t < tab_count; t++) {
        if (runs[t].empty() || !dbf.f_chng) continue;
        logs[t] = chng_entry(t, runs[t]);
        const int32_t n = static_cast<int32_t>(sizeof(change_rec));
        writes.push_back({dbf.f_chng, chng_offset(t, logs[t].gen), &logs[t], n,
                          std::vector<unsigned char>(sizeof(change_rec), 0), n, 0});
    }
    if (dbf.f_hdr) {
        writes.push_back({dbf.f_hdr, 0, &db.hdr, static_cast<int32_t>(sizeof db.hdr), {}, 0, 0});
        if (hdr_at_lock_whole) {
            const auto* b = reinterpret_cast<const unsigned char*>(&hdr_at_lock);
            writes.back().before.assign(b, b + sizeof hdr_at_lock);
            writes.back().had = writes.back().bytes;
        }
    }
    std::vector<table_span> spans;
    for (int t = 0; t < tab_count; t++) {
        auto* base = static_cast<const unsigned char*>(tab_ptr(t));
        if (!base || !dbf.f_tab[t]) continue;
        const std::vector<rec_range>& rr = runs[t];
        const int64_t rs = rec_size[t];
        size_t start = 0;
        for (size_t k = 1; k <= rr.size(); k++) {
            if (k < rr.size() && (rr[k].first - rr[k - 1].end) * rs <= span_gap_bytes &&
                (rr[k].end - rr[start].first) * rs <= span_max_bytes)
                continue;
            const int32_t first = rr[start].first, end = rr[k - 1].end;
            const bool shared = k - start > 1;  // its bytes are composed once the file's are read
            writes.push_back({dbf.f_tab[t], first * rs, shared ? nullptr : base + first * rs,
                              static_cast<int32_t>((end - first) * rs), {}, 0, 0});
            if (shared) spans.push_back({writes.size() - 1, t, start, k});
            start = k;
        }
    }

    bool ok = true;
    for (pending_write& w : writes) ok = ok && read_before(w);
    std::vector<std::vector<unsigned char>> composed(spans.size());
    for (size_t k = 0; ok && k < spans.size(); k++)
        compose_span(spans[k], runs[spans[k].t], writes[spans[k].write], composed[k]);
    // The change counts from here on: the next lock finishes it if need be.
    auto made = [&runs](bool disk_sound) {
        for (int t = 0; t < tab_count; t++)
            if (!runs[t].empty()) dbf.my_gen[t] = db.hdr.gen[t];
        if (!disk_sound) db_io_failed = 1;
        return true;
    };
    journal_hold journal;
    ok = ok && journal_begin(writes, journal);
    size_t tried = 0;  // writes attempted
    for (; ok && tried < writes.size(); tried++) {
        const pending_write& w = writes[tried];
        ok = pf_write(w.f, w.offset, w.data, w.bytes) == w.bytes;
    }
    if (ok) {
        bool synced = true;
        for (size_t k = 0; k < writes.size(); k++) {
            bool first = true;
            for (size_t e = 0; e < k; e++) first = first && writes[e].f != writes[k].f;
            if (first) synced = db_sync(writes[k].f) && synced;
        }
        // Files that did not reach the disk are written again from the journal.
        if (!synced) return made(false);
        journal_end(journal);
        return made(true);
    }
    // The mark goes before anything is put back: put back first, a mark that then
    // could not be cleared would have the next node finish a change given up.
    if (journal.marked && !journal_take_back()) return made(false);
    for (size_t k = tried; k-- > 0;) {
        const pending_write& w = writes[k];
        if (w.had > 0) pf_write(w.f, w.offset, w.before.data(), w.had);
    }
    for (size_t k = 0; k < tried; k++) {
        const pending_write& w = writes[k];
        if (w.had < w.bytes && pf_size(w.f) > w.size_before) pf_truncate(w.f, w.size_before);
    }
    for (int t = 0; t < tab_count; t++) db.hdr.gen[t] = gen_before[t];
    return false;
}

}  // namespace

int db_path(char* buf, int size, const char* name) {
    if (!buf || size <= 0) return 0;
    return std::snprintf(buf, static_cast<size_t>(size), "%s%c%s", dbf.g_dir, plat_dirsep(),
                         name ? name : "");
}

int db_open(const char* dir) {
    reset_state();
    set_dir(dir);
    // A game with a file missing, cut, grown or replaced is not opened: its tables
    // would load as empty records (newcomers registering over traders, a universe
    // without ports), and the first change would be written over what is left.
    const game_survey survey = db_survey(dbf.g_dir);
    if (survey.read_failed) {
        db_io_failed = 1;
        return -1;
    }
    if (survey.state == survey_damaged) {
        char hdr[400];
        const int len = db_path(hdr, sizeof hdr, fn_game);
        const bool no_header = len > 0 && len < static_cast<int>(sizeof hdr) && pf_probe(hdr, nullptr) == pf_none;
        return no_header ? -1 : -2;
    }
    // No game at all: the opening below fails on the missing header, and says why.

    dbf.f_lock = open_in_dir(fn_lock, 1);
    dbf.f_hdr = open_in_dir(fn_game, 0);
    if (!dbf.f_lock || !dbf.f_hdr) {
        close_files();
        return -1;
    }
    // Without the lock another node may be half-way through a change: nothing is
    // read (or finished) on the word of files it may be writing.
    if (pf_lock(dbf.f_lock) != 0) {
        close_files();
        db_io_failed = 1;
        return -1;
    }
    const bool finished = journal_replay(dbf.g_dir);

    game_hdr h;
    int32_t got = pf_read(dbf.f_hdr, 0, &h, sizeof h);
    // A change that could not be finished leaves the files half written.
    if (!finished || read_failed(dbf.f_hdr, 0, sizeof h, got)) {  // the disk, not the file, is at fault
        pf_unlock(dbf.f_lock);
        close_files();
        db_io_failed = 1;
        return -1;
    }
    if (got != static_cast<int32_t>(sizeof h) || !header_is_game(h) || !db_sizes_sane(h)) {
        pf_unlock(dbf.f_lock);
        close_files();
        return -2;
    }
    terminate_header_texts(h);
    db.hdr = h;

    for (int i = 0; i < tab_count; i++) {
        dbf.f_tab[i] = open_in_dir(db_table_files[i], 0);
        if (!dbf.f_tab[i]) {
            pf_unlock(dbf.f_lock);
            close_files();
            return -1;
        }
    }
    if (!open_side_files(0)) {
        pf_unlock(dbf.f_lock);
        close_files();
        return -1;
    }

    alloc_tables();
    for (int i = 0; i < tab_count; i++) {
        if (!load_table(i)) {
            pf_unlock(dbf.f_lock);
            close_files();
            db_io_failed = 1;
            return -1;
        }
        dbf.my_gen[i] = db.hdr.gen[i];
    }
    pf_unlock(dbf.f_lock);
    return 0;
}

int db_create(const char* dir, const game_hdr& h) {
    if (!db_sizes_sane(h)) return -1;
    reset_state();
    set_dir(dir);

    static constexpr const char* old_files[] = {fn_sect, fn_plyr, fn_plnt, fn_corp, fn_npc, fn_expl,
                                                fn_mail, fn_evnt, fn_news, fn_chng, fn_jrnl, fn_game};
    for (const char* name : old_files) {
        char path[400];
        int len = db_path(path, sizeof path, name);
        if (len > 0 && len < static_cast<int>(sizeof path) && plat_exists(path)) plat_remove(path);
    }

    db.hdr = h;
    std::memcpy(db.hdr.magic, db_magic, sizeof db.hdr.magic);
    db.hdr.version = db_version;
    terminate_header_texts(db.hdr);

    dbf.f_lock = open_in_dir(fn_lock, 1);
    dbf.f_hdr = open_in_dir(fn_game, 1);
    bool ok = dbf.f_lock && dbf.f_hdr;
    for (int i = 0; ok && i < tab_count; i++) {
        dbf.f_tab[i] = open_in_dir(db_table_files[i], 1);
        ok = dbf.f_tab[i] != nullptr;
    }
    if (!ok) {
        close_files();
        return -1;
    }
    open_side_files(1);
    alloc_tables();
    return 0;
}

int db_write_all() {
    if (!dbf.f_lock || !dbf.f_hdr || !db.sectors) return -1;
    if (pf_lock(dbf.f_lock) != 0) return -1;
    // An unfinished change must not be finished over what is written now.
    if (!journal_replay(dbf.g_dir)) {
        pf_unlock(dbf.f_lock);
        return -1;
    }
    for (int i = 0; i < tab_count; i++) {
        int32_t want = tab_bytes(i);
        int32_t put = want > 0 ? pf_write(dbf.f_tab[i], 0, tab_ptr(i), want) : 0;
        if (put < want) {
            pf_unlock(dbf.f_lock);
            return -1;
        }
        pf_truncate(dbf.f_tab[i], want);
        dbf.my_gen[i] = db.hdr.gen[i];
    }
    // The tables are on the disk before the header that says they are a game.
    bool ok = true;
    for (pf_file* f : dbf.f_tab) ok = db_sync(f) && ok;
    ok = ok && pf_write(dbf.f_hdr, 0, &db.hdr, sizeof db.hdr) == static_cast<int32_t>(sizeof db.hdr) &&
         db_sync(dbf.f_hdr);
    pf_unlock(dbf.f_lock);
    return ok ? 0 : -1;
}

void db_close() {
    if (db.locked) db_unlock();
    close_files();
}

void db_lock() {
    if (db.locked) return;
    db.locked = 1;
    dbf.hdr_dirty = 0;
    dbf.hold_failed = 0;
    hdr_at_lock_whole = false;
    if (!dbf.f_lock) return;  // no game open: nothing to guard or reload
    dbf.view_fresh = 0;
    if (pf_lock(dbf.f_lock) != 0) {
        // Without the lock the other nodes may change the files under this hold:
        // nothing is reloaded, and nothing it changes is written.
        dbf.hold_failed = 1;
        db_io_failed = 1;
        return;
    }
    if (!journal_replay(dbf.g_dir)) {
        // Half of another node's change lies in the files: nothing is built on them.
        dbf.hold_failed = 1;
        db_io_failed = 1;
        return;
    }

    // A header that comes up short or no longer looks like this game is ignored:
    // the copy in memory is the better guess, and nothing is reloaded on its word.
    // A header the disk failed to deliver is different: nothing this hold changes
    // may then be written on the word of a copy that may be stale.
    game_hdr h;
    int32_t got = pf_read(dbf.f_hdr, 0, &h, sizeof h);
    hdr_at_lock_whole = got == static_cast<int32_t>(sizeof h);
    if (hdr_at_lock_whole) hdr_at_lock = h;
    if (read_failed(dbf.f_hdr, 0, sizeof h, got)) {
        dbf.hold_failed = 1;
        db_io_failed = 1;
        return;
    }
    if (got != static_cast<int32_t>(sizeof h) || !header_is_game(h)) return;
    keep_allocated_sizes(h);
    terminate_header_texts(h);
    db.hdr = h;
    bool all_read = true;
    for (int i = 0; i < tab_count; i++) {
        if (dbf.reload_all) {
            all_read = load_table(i) && all_read;
            dbf.my_gen[i] = db.hdr.gen[i];
        } else if (db.hdr.gen[i] != dbf.my_gen[i]) {
            all_read = catch_up(i) && all_read;
        }
    }
    // A table the disk failed to deliver is partly loaded: it is read whole again
    // at the next lock, and nothing of this hold is written.
    dbf.reload_all = all_read ? 0 : 1;
    dbf.view_fresh = all_read ? 1 : 0;
    if (!all_read) {
        dbf.hold_failed = 1;
        db_io_failed = 1;
    }
}

int db_unlock() {
    if (!db.locked) return 0;
    int rc = 0;
    if (dbf.hold_failed || db_io_failed) {
        // Once the disk failed, this node writes nothing more: its memory may hold a
        // half-read table, or build on a change that was given up.
        if (dbf.hold_failed || hold_changed()) rc = -1;
    } else if (!write_hold()) {
        rc = -1;
    }
    if (rc != 0) {
        // The files hold what they held before this hold; memory still holds its
        // changes, so the next lock reads every table again before anything
        // builds on them.
        drop_marks();
        dbf.reload_all = 1;
        dbf.view_fresh = 0;
        db_io_failed = 1;
    }
    dbf.hdr_dirty = 0;
    dbf.hold_failed = 0;
    db.locked = 0;
    if (dbf.f_lock) pf_unlock(dbf.f_lock);
    return rc;
}

void db_view_stale() { dbf.view_fresh = 0; }

void db_refresh() {
    if (db.locked) return;
    if (db_refresh_per_key && dbf.view_fresh && !dbf.reload_all) return;
    // Every change by another node rewrites the header (a generation or the event
    // counter moves), so a header that still reads exactly as the copy in memory
    // means there is nothing to reload, and the lock is not needed to know it. A
    // read that overlaps another node's write differs and goes the locked way.
    // After a failed write memory may differ from the files whatever the header says.
    if (!hold_changed() && !dbf.reload_all && dbf.f_hdr) {
        game_hdr h;
        if (pf_read(dbf.f_hdr, 0, &h, sizeof h) == static_cast<int32_t>(sizeof h) &&
            std::memcmp(&h, &db.hdr, sizeof h) == 0) {
            dbf.view_fresh = 1;
            return;
        }
    }
    db_lock();
    db_unlock();
}

void db_dirty_hdr() { dbf.hdr_dirty = 1; }
int32_t db_dirty_sec(int32_t sector) { return mark(tab_sectors, sector); }
int32_t db_dirty_pl(int32_t idx) { return mark(tab_players, idx); }
int32_t db_dirty_pn(int32_t idx) { return mark(tab_planets, idx); }
int32_t db_dirty_co(int32_t corp) { return mark(tab_corps, corp); }
int32_t db_dirty_npc(int32_t idx) { return mark(tab_npcs, idx); }

bool db_sector_ok(int32_t sector) {
    return db.sectors && sector >= 1 && sector <= alloc_size[0];
}
bool db_player_ok(int32_t idx) { return db.players && idx >= 0 && idx < alloc_size[1]; }
bool db_pnum_ok(int32_t pnum) { return db.players && pnum >= 1 && pnum <= alloc_size[1]; }
bool db_planet_ok(int32_t idx) { return db.planets && idx >= 0 && idx < alloc_size[2]; }
bool db_corp_ok(int32_t corp) { return db.corps && corp >= 1 && corp <= alloc_size[3]; }
bool db_npc_ok(int32_t idx) { return db.npcs && idx >= 0 && idx < alloc_size[4]; }

namespace {
// The claims sit far above byte 0 (the game lock), one byte per trader index.
constexpr int64_t claim_base = 0x10000;
}  // namespace

int db_claim_trader(int32_t idx) {
    if (!dbf.f_lock || idx < 0) return -1;
    return pf_trylock_byte(dbf.f_lock, claim_base + idx) == 0 ? 1 : 0;
}

int db_mark_offline(int32_t idx, int32_t when) {
    pf_file* tab = dbf.f_tab[tab_players];
    if (db.locked || !db_player_ok(idx) || !dbf.f_lock || !dbf.f_hdr || !tab) return -1;
    if (pf_lock(dbf.f_lock) != 0) return -1;
    game_hdr h;
    player_rec p;
    const int64_t at = static_cast<int64_t>(idx) * static_cast<int64_t>(sizeof p);
    bool ok = journal_replay(dbf.g_dir) && pf_read(dbf.f_hdr, 0, &h, sizeof h) == static_cast<int32_t>(sizeof h) &&
              header_is_game(h) &&
              pf_read(tab, at, &p, sizeof p) == static_cast<int32_t>(sizeof p) && p.in_use &&
              std::memcmp(p.alias, db.players[idx].alias, sizeof p.alias) == 0;
    if (ok) {
        p.online = 0;
        p.last_login = when;
        h.gen[tab_players] = next_gen(h.gen[tab_players]);
        // The record first: a header left behind only delays other nodes' reload.
        ok = db_write_whole(tab, at, &p, sizeof p) && db_write_whole(dbf.f_hdr, 0, &h, sizeof h);
    }
    pf_unlock(dbf.f_lock);
    return ok ? 0 : -1;
}

void db_release_trader(int32_t idx) {
    if (dbf.f_lock && idx >= 0) pf_unlock_byte(dbf.f_lock, claim_base + idx);
}
