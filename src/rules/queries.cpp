// The small questions many commands ask of the in-memory game: where FedSpace is,
// who owns what, who is online, cargo space, trade-in value, finding traders,
// a sector's planets, port prices, random names, warps and the turn check.
//
// Every number read from the game files that names a record (a sector, a player
// number, an owner code, a planet, a corporation) is checked against its table
// first; outside it reads as nothing, so a damaged file never reaches past memory.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "db/db.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

const sector_rec* sector_at(int32_t s) { return db_sector_ok(s) ? &db.sectors[s] : nullptr; }

const player_rec* player_at(int32_t idx) { return db_player_ok(idx) ? &db.players[idx] : nullptr; }

const corp_rec* corp_at(int32_t n) { return db_corp_ok(n) ? &db.corps[n] : nullptr; }

// A fixed text field up to its NUL, or its whole size when a damaged file left none.
template <size_t N>
std::string_view field(const char (&f)[N]) {
    return std::string_view(f, strnlen(f, N));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool begins_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && same_ignoring_case(text.substr(0, prefix.size()), prefix);
}

int32_t saturate(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A stored count that cannot sensibly be negative.
int64_t count(int32_t v) { return nonneg(v); }

}  // namespace

int in_fedspace(int32_t sector) {
    return (sector >= 1 && sector <= 10) || is_dock_sector(sector);
}

int is_dock_sector(int32_t sector) {
    // A header that names no StarDock (0) must not make sector 0 the dock.
    return sector >= 1 && sector == db.hdr.stardock_sector;
}

int32_t player_owner_code(int idx) {
    return player_at(idx) ? idx + 1 : owner_nobody;
}

int32_t corp_owner_code(int32_t corp) {
    return corp >= 1 && corp <= owner_corp_max - owner_corp_base ? owner_corp_base + corp : -1;
}

int owner_friendly(int32_t owner, int idx) {
    if (owner == owner_nobody) return 1;
    const player_rec* me_rec = player_at(idx);
    if (!me_rec) return 0;
    if (owner >= 1 && owner <= owner_player_max) {
        if (owner == idx + 1) return 1;
        const player_rec* other = player_at(owner - 1);
        return other && me_rec->corp != 0 && me_rec->corp == other->corp;
    }
    if (owner > owner_corp_base && owner <= owner_corp_max)
        return owner == corp_owner_code(me_rec->corp);
    return 0;
}

const char* owner_name(int32_t owner) {
    // Two buffers taking turns, so "%s attacks %s" can name two owners.
    static char buf[2][48];
    static int w = 0;
    w ^= 1;
    char* out = buf[w];

    if (owner == owner_nobody) return "nobody";
    if (owner >= 1 && owner <= owner_player_max) {
        if (const player_rec* p = player_at(owner - 1)) {
            if (!p->in_use) return "a departed trader";
            std::string_view alias = field(p->alias);
            snprintf(out, sizeof buf[0], "%.*s", static_cast<int>(alias.size()), alias.data());
            return out;
        }
        return "Rogue Mercenaries";
    }
    if (owner > owner_corp_base && owner <= owner_corp_max) {
        const corp_rec* c = corp_at(owner - owner_corp_base);
        if (!c || !c->in_use) return "a defunct corporation";
        std::string_view name = field(c->name);
        snprintf(out, sizeof buf[0], "%.*s (corp)", static_cast<int>(name.size()), name.data());
        return out;
    }
    if (owner == owner_ferrengi) return "the Ferrengi";
    return "Rogue Mercenaries";
}

int player_online(int idx) {
    const player_rec* p = player_at(idx);
    if (!p || !p->in_use || !p->online) return 0;
    return static_cast<int64_t>(plat_now()) - p->heartbeat < 200;
}

int32_t holds_used(const player_rec& p) {
    return saturate(count(p.cargo[0]) + count(p.cargo[1]) + count(p.cargo[2]) + count(p.colonists));
}

int32_t holds_free(const player_rec& p) {
    return saturate(static_cast<int64_t>(p.holds) - holds_used(p));
}

int32_t ship_value(const player_rec& p) {
    int64_t v = 0;
    if (const ship_type* t = ship_of(p.ship_type)) {
        v += t->cost / 4;
        int64_t extra = static_cast<int64_t>(p.holds) - t->init_holds;
        if (extra > 0) v += 150 * extra;
    }
    v += 60 * count(p.fighters) + 40 * count(p.shields);
    v += 50 * (count(p.armids) + count(p.beacons)) + 100 * count(p.limpets);
    v += 8000 * count(p.genesis) + 1500 * count(p.probes) + 20000 * count(p.photons);
    if (p.lr_scanner == 1) v += 3000;
    if (p.lr_scanner == 2) v += 12000;
    if (p.planet_scanner) v += 5000;
    v += 25000 * static_cast<int64_t>(p.twarp_type);
    return saturate(v);
}

int find_player(const char* alias) {
    if (!alias || !db.players) return -1;
    for (int i = 0; i < db.hdr.max_players; i++) {
        const player_rec& p = db.players[i];
        if (p.in_use && same_ignoring_case(field(p.alias), alias)) return i;
    }
    return -1;
}

int find_player_partial(const char* text) {
    int exact = find_player(text);
    if (exact >= 0 || !text || !db.players) return exact;
    int found = -1, matches = 0;
    for (int i = 0; i < db.hdr.max_players; i++) {
        const player_rec& p = db.players[i];
        if (p.in_use && begins_ignoring_case(field(p.alias), text)) {
            found = i;
            matches++;
        }
    }
    return matches == 1 ? found : -1;
}

int player_count() {
    if (!db.players) return 0;
    int n = 0;
    for (int i = 0; i < db.hdr.max_players; i++)
        if (db.players[i].in_use) n++;
    return n;
}

int sector_planets(int32_t sector, int* out, int cap) {
    if (!out || cap < 1 || !db.planets) return 0;
    int n = 0;
    for (int i = 0; i < db.hdr.max_planets && n < cap; i++)
        if (db.planets[i].in_use && db.planets[i].sector == sector) out[n++] = i;
    return n;
}

bool planet_sound(int idx) {
    if (!db_planet_ok(idx)) return false;
    const planet_rec& p = db.planets[idx];
    if (!p.in_use || !ptype_of(p.ptype) || !db_sector_ok(p.sector)) return false;
    const int32_t o = p.owner;
    if (o < 0) return false;
    if (o >= 1 && o <= owner_player_max) return db_pnum_ok(o);
    if (o > owner_corp_base && o <= owner_corp_max) return db_corp_ok(o - owner_corp_base);
    return true;
}

int32_t port_price(int32_t sector, int c, int selling) {
    if (c < 0 || c >= ncomm) return 0;
    // A sector outside the table is an empty port: fill 0.
    int64_t fill = 0;
    if (const sector_rec* s = sector_at(sector)) {
        if (s->port_max[c] > 0) fill = static_cast<int64_t>(s->port_stock[c]) * 100 / s->port_max[c];
    }
    if (fill > 100) fill = 100;
    if (fill < 0) fill = 0;  // a negative stock is damage, not a reason for dearer goods
    int64_t d = fill * 45;
    int64_t price = selling ? base_price[c] * (125 - d / 100) / 100 + 1
                            : base_price[c] * (95 + d / 100) / 100;
    return static_cast<int32_t>(price);
}

int gen_name(char* buf, int size, int mode) {
    char name[64];
    uint32_t r1 = rnd_next(), r2 = rnd_next(), r3 = rnd_next();
    int len = snprintf(name, sizeof name, "%s%s%s", syl_a[r1 % nsyl_a], syl_b[r2 % nsyl_b],
                       syl_c[r3 % nsyl_c]);
    if (mode == 0) {
        uint32_t r4 = rnd_next();
        len = snprintf(name + len, sizeof name - len, "%s", port_sfx[r4 % nport_sfx]) + len;
    }
    if (!buf || size < 1) return 0;
    str_ncpy(buf, name, size);
    return static_cast<int>(strlen(buf));
}

int nwarps(int32_t sector) {
    const sector_rec* s = sector_at(sector);
    if (!s) return 0;
    int n = 0;
    for (int32_t w : s->warps)
        if (w != 0) n++;
    return n;
}

int warp_exists(int32_t from, int32_t to) {
    const sector_rec* s = sector_at(from);
    if (!s || to == 0) return 0;
    for (int32_t w : s->warps)
        if (w == to) return 1;
    return 0;
}

int turns_check(int32_t n) {
    const player_rec* p = player_at(me);
    int32_t have = p ? p->turns : 0;
    if (have >= n) return 1;
    t_printf("|12You don't have enough turns left (need %d, have %d).|07\n", n, have);
    return 0;
}

const char* sector_nebula(int32_t sector) {
    static char name[sizeof db.hdr.nebula_names[0]];
    const sector_rec* s = sector_at(sector);
    if (!s || s->nebula < 0 || s->nebula >= max_nebulae) return nullptr;
    // Copied, so that a full field with no NUL is cut by one character rather than
    // read past.
    std::string_view n = field(db.hdr.nebula_names[s->nebula]);
    size_t len = n.size() < sizeof name ? n.size() : sizeof name - 1;
    memcpy(name, n.data(), len);
    name[len] = '\0';
    return name;
}
