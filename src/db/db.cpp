// The game database engine: open, create, lock and reload by generation, write
// back dirty record runs.
#include "db/db.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "db/db_files.h"
#include "platform/platform.h"

db_state db;
db_files dbf;

namespace {

constexpr int32_t rec_size[tab_count] = {
    sizeof(sector_rec), sizeof(player_rec), sizeof(planet_rec), sizeof(corp_rec), sizeof(npc_rec)};
constexpr const char* tab_file[tab_count] = {fn_sect, fn_plyr, fn_plnt, fn_corp, fn_npc};

// The memory behind the db table pointers and the mark arrays.
struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using table_mem = std::unique_ptr<T[], free_deleter>;
table_mem<sector_rec> sector_mem;
table_mem<player_rec> player_mem;
table_mem<planet_rec> planet_mem;
table_mem<corp_rec> corp_mem;
table_mem<npc_rec> npc_mem;
std::vector<uint8_t> mark_mem[tab_count];

// A zeroed table of n records. calloc takes large tables as fresh zero pages
// from the system, so a session start touches each page once, in the file read,
// instead of clearing megabytes first.
template <class T>
T* zeroed_table(table_mem<T>& mem, int32_t n) {
    mem.reset(static_cast<T*>(std::calloc(n > 0 ? static_cast<size_t>(n) : 1, sizeof(T))));
    if (!mem) throw std::bad_alloc();
    return mem.get();
}

// Table sizes the memory was allocated for. A header re-read under the lock has
// these put back, so every loop over hdr sizes stays inside the tables even if
// the file on disk was damaged or replaced meanwhile.
int32_t alloc_size[5];  // num_sectors, max_players, max_planets, max_corps, num_npcs

// Number of records of table i (from the allocated sizes).
int32_t tab_recs(int i) {
    switch (i) {
    case tab_sectors: return alloc_size[0] + 1;
    case tab_players: return alloc_size[1];
    case tab_planets: return alloc_size[2];
    case tab_corps: return alloc_size[3] + 1;
    default: return alloc_size[4];
    }
}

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

bool header_sizes_sane(const game_hdr& h) {
    return h.num_sectors >= 0 && h.num_sectors <= db_max_sectors && h.max_players >= 0 &&
           h.max_players <= db_max_players && h.max_planets >= 0 &&
           h.max_planets <= db_max_planets && h.max_corps >= 0 && h.max_corps <= db_max_corps &&
           h.num_npcs >= 0 && h.num_npcs <= db_max_npcs;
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

void terminate_table_texts(int i) {
    int32_t n = tab_recs(i);
    for (int32_t k = 0; k < n; k++) {
        switch (i) {
        case tab_sectors:
            terminate(db.sectors[k].port_name);
            terminate(db.sectors[k].beacon);
            break;
        case tab_players:
            terminate(db.players[k].alias);
            terminate(db.players[k].bbs_name);
            terminate(db.players[k].ship_name);
            break;
        case tab_planets: terminate(db.planets[k].name); break;
        case tab_corps:
            terminate(db.corps[k].name);
            terminate(db.corps[k].password);
            break;
        default:
            terminate(db.npcs[k].name);
            terminate(db.npcs[k].ship_name);
            break;
        }
    }
}

// Reads table i whole from offset 0; what the file does not supply reads as zero
// records (a short or missing file is a table of empty slots).
void load_table(int i) {
    auto* p = static_cast<unsigned char*>(tab_ptr(i));
    int32_t want = tab_bytes(i);
    if (!p || want <= 0) return;
    int32_t got = dbf.f_tab[i] ? pf_read(dbf.f_tab[i], 0, p, want) : 0;
    if (got < 0) got = 0;
    if (got < want) std::memset(p + got, 0, static_cast<size_t>(want - got));
    terminate_table_texts(i);
}

// Counters only move forward; at the top they start again from 1 so that a
// node still sees "changed" rather than a counter stuck on one value.
int32_t next_gen(int32_t g) { return g >= INT32_MAX ? 1 : g + 1; }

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
    for (int i = 0; i < tab_count; i++) {
        dbf.my_gen[i] = 0;
        dbf.dirty_any[i] = 0;
        dbf.dirty[i] = nullptr;
    }
    for (auto& s : alloc_size) s = 0;
    expl_reset();
}

void open_side_files(int create) {
    dbf.f_expl = open_in_dir(fn_expl, create);
    dbf.f_mail = open_in_dir(fn_mail, create);
    dbf.f_evt = open_in_dir(fn_evnt, create);
}

int32_t mark(int t, int32_t idx) {
    if (!dbf.dirty[t] || idx < 0 || idx >= tab_recs(t)) return idx;
    dbf.dirty[t][idx] = 1;
    dbf.dirty_any[t] = 1;
    return idx;
}

// Writes the marked records of table t, one write per run of neighbours, and
// clears the marks whether or not the writes succeed.
void write_runs(int t) {
    auto* base = static_cast<const unsigned char*>(tab_ptr(t));
    uint8_t* marks = dbf.dirty[t];
    int32_t n = tab_recs(t);
    if (!base || !marks) return;
    for (int32_t j = 0; j < n; j++) {
        if (!marks[j]) continue;
        int32_t k = j;
        while (k < n && marks[k]) marks[k++] = 0;
        if (dbf.f_tab[t])
            pf_write(dbf.f_tab[t], static_cast<int64_t>(j) * rec_size[t],
                     base + static_cast<size_t>(j) * rec_size[t], (k - j) * rec_size[t]);
        j = k;
    }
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

    dbf.f_lock = open_in_dir(fn_lock, 1);
    dbf.f_hdr = open_in_dir(fn_game, 0);
    if (!dbf.f_lock || !dbf.f_hdr) {
        close_files();
        return -1;
    }
    pf_lock(dbf.f_lock);

    game_hdr h;
    int32_t got = pf_read(dbf.f_hdr, 0, &h, sizeof h);
    if (got != static_cast<int32_t>(sizeof h) || !header_is_game(h) || !header_sizes_sane(h)) {
        pf_unlock(dbf.f_lock);
        close_files();
        return -2;
    }
    terminate_header_texts(h);
    db.hdr = h;

    for (int i = 0; i < tab_count; i++) {
        dbf.f_tab[i] = open_in_dir(tab_file[i], 1);
        if (!dbf.f_tab[i]) {
            pf_unlock(dbf.f_lock);
            close_files();
            return -1;
        }
    }
    open_side_files(1);

    alloc_tables();
    for (int i = 0; i < tab_count; i++) {
        load_table(i);
        dbf.my_gen[i] = db.hdr.gen[i];
    }
    pf_unlock(dbf.f_lock);
    return 0;
}

int db_create(const char* dir, const game_hdr& h) {
    if (!header_sizes_sane(h)) return -1;
    reset_state();
    set_dir(dir);

    static constexpr const char* old_files[] = {fn_sect, fn_plyr, fn_plnt, fn_corp, fn_npc,
                                                fn_expl, fn_mail, fn_evnt, fn_news, fn_game};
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
        dbf.f_tab[i] = open_in_dir(tab_file[i], 1);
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
    pf_lock(dbf.f_lock);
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
    pf_write(dbf.f_hdr, 0, &db.hdr, sizeof db.hdr);
    pf_unlock(dbf.f_lock);
    return 0;
}

void db_close() {
    if (db.locked) db_unlock();
    close_files();
}

void db_lock() {
    if (db.locked) return;
    db.locked = 1;
    dbf.hdr_dirty = 0;
    if (!dbf.f_lock) return;  // no game open: nothing to guard or reload
    pf_lock(dbf.f_lock);

    // A header that comes up short or no longer looks like this game is ignored:
    // the copy in memory is the better guess, and nothing is reloaded on its word.
    game_hdr h;
    if (pf_read(dbf.f_hdr, 0, &h, sizeof h) != static_cast<int32_t>(sizeof h) ||
        !header_is_game(h))
        return;
    keep_allocated_sizes(h);
    terminate_header_texts(h);
    db.hdr = h;
    for (int i = 0; i < tab_count; i++) {
        if (db.hdr.gen[i] == dbf.my_gen[i]) continue;
        load_table(i);
        dbf.my_gen[i] = db.hdr.gen[i];
    }
}

int db_unlock() {
    if (!db.locked) return 0;
    for (int i = 0; i < tab_count; i++) {
        if (!dbf.dirty_any[i]) continue;
        write_runs(i);
        dbf.dirty_any[i] = 0;
        db.hdr.gen[i] = next_gen(db.hdr.gen[i]);
        dbf.my_gen[i] = db.hdr.gen[i];
        dbf.hdr_dirty = 1;
    }
    if (dbf.hdr_dirty && dbf.f_hdr) pf_write(dbf.f_hdr, 0, &db.hdr, sizeof db.hdr);
    dbf.hdr_dirty = 0;
    db.locked = 0;
    if (dbf.f_lock) pf_unlock(dbf.f_lock);
    return 0;
}

void db_refresh() {
    if (db.locked) return;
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
