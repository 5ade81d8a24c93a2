// Cosmogen: lays out a new universe and writes it as a fresh game.
//
// Every random choice is made in one fixed order from the seed stored in the
// header, so a seed and a configuration always give the same universe. Every
// random pick of a sector goes through `order` (sectors 11..n shuffled), which is
// why FedSpace (1..10) never gets a lane, a port or a hazard by chance.
#include "universe/universe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "db/db.h"
#include "db/sidefiles.h"
#include "npc/npc.h"
#include "platform/platform.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

constexpr int32_t sol = 1;
constexpr int32_t fed_last = 10;  // sectors 1..10 are the FedSpace core
constexpr int slots = 6;          // warp slots of a sector

// The FedSpace core, laid in this order: Sol to each of 2..7, the ring 2..7, the
// ring down to 8, 9 and 10, and 8-9-10 chained.
constexpr int32_t core_links[20][2] = {
    {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1},
    {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {2, 7},
    {2, 8}, {3, 8}, {4, 9}, {5, 9}, {6, 10}, {7, 10},
    {9, 8}, {10, 9},
};

constexpr char stardock_name[] = "StarDock Alpha";
constexpr char ferrengi_beacon[] = "Ferrengi territory - keep out!";
constexpr char first_news[] = "The universe was created.  Sol welcomes all traders!";

// Keys whose out-of-range value would break the layout itself (too few sectors to
// shuffle, tables that cannot hold Terra): a record that did not come through
// cfg_load is brought into the ranges the settings file allows.
config_rec clamped(const config_rec& c) {
    config_rec r = c;
    r.sectors = std::clamp(r.sectors, 100, 20000);
    r.max_players = std::clamp(r.max_players, 2, 2000);
    r.max_planets = std::clamp(r.max_planets, 10, 5000);
    r.max_corps = std::clamp(r.max_corps, 1, 500);
    r.ferrengi = std::clamp(r.ferrengi, 0, 100);
    r.aliens = std::clamp(r.aliens, 0, 100);
    return r;
}

int count_warps(const sector_rec& s) {
    int k = 0;
    for (int32_t w : s.warps) k += (w != 0);
    return k;
}

bool has_warp(const sector_rec& s, int32_t to) {
    for (int32_t w : s.warps)
        if (w == to) return true;
    return false;
}

// Puts `to` into the first empty slot, unless it is there already or the list is full.
void add_warp(sector_rec& s, int32_t to) {
    if (has_warp(s, to)) return;
    for (int32_t& w : s.warps)
        if (w == 0) {
            w = to;
            return;
        }
}

// Warp sort order: empty slots after everything, otherwise ascending.
int cmp_int(int32_t a, int32_t b) {
    if (a == b) return 0;
    if (a == 0) return 1;
    if (b == 0) return -1;
    return a < b ? -1 : 1;
}

// One creation in progress: the configuration it follows and its working arrays.
struct gen_ctx {
    config_rec c;
    int32_t n;   // sectors
    int32_t m;   // n - 10: length of order
    cosmo_work w;
    sector_rec* sec;

    int32_t pick() { return w.order[rnd(m)]; }
};

void lay_core(gen_ctx& g) {
    for (sector_rec* s = g.sec; s <= g.sec + g.n; s++) {
        s->port_class = -1;
        s->nebula = -1;
    }
    for (const auto& l : core_links) cosmo_link2(l[0], l[1]);
}

void shuffle(gen_ctx& g) {
    g.w.order.resize(g.m);
    for (int32_t i = 0; i < g.m; i++) g.w.order[i] = fed_last + 1 + i;
    for (int32_t i = g.m - 1; i >= 1; i--) std::swap(g.w.order[i], g.w.order[rnd(i + 1)]);
}

// Joins every outer sector to one placed shortly before it, which gives long
// winding paths back to FedSpace. The newest sector always has a free slot, so the
// walk back for a full parent stops at once and every tree lane is two-way.
void spanning_tree(gen_ctx& g) {
    const std::vector<int32_t>& order = g.w.order;
    cosmo_link2(order[0], 8);
    cosmo_link2(order[1], 9);
    cosmo_link2(order[2], 10);
    for (int32_t i = 1; i < g.m; i++) {
        int32_t cur = order[i];
        int32_t h = 0;
        for (int t = 0; t < 50; t++) {
            int32_t o = rnd(std::min(i, 12));
            if (rnd(10) == 0) o = rnd(i);
            h = order[i - 1 - o];
            if (count_warps(g.sec[h]) <= 4) break;
        }
        if (count_warps(g.sec[h]) == slots) {
            for (int32_t j = i - 1; j >= 0; j--)
                if (count_warps(g.sec[order[j]]) <= slots - 1) {
                    h = order[j];
                    break;
                }
        }
        cosmo_link2(h, cur);
    }
}

void mark_dead_ends(gen_ctx& g) {
    g.w.dead_end.assign(g.n + 1, 0);
    for (int32_t k = 0; k < g.m; k++) {
        int32_t s = g.w.order[k];
        if (count_warps(g.sec[s]) == 1 && rnd(100) < 3 * g.c.dead_end_percent) g.w.dead_end[s] = 1;
    }
}

// Lanes join sectors at most 25 places apart in the shuffle, so the network stays
// locally clustered; dead ends and full sectors are left alone.
void extra_lanes(gen_ctx& g) {
    const int32_t target = g.n * 7 / 10;
    const int32_t attempts = g.n * 40;
    int32_t added = 0;
    for (int32_t t = 0; t < attempts && added < target; t++) {
        int32_t ai = rnd(g.m);
        int32_t bi = ai + rnd_range(-25, 25);
        if (bi < 0 || bi >= g.m) continue;
        int32_t a = g.w.order[ai], b = g.w.order[bi];
        if (g.w.dead_end[a] || g.w.dead_end[b] || a == b) continue;
        sector_rec& sa = g.sec[a];
        if (has_warp(sa, b) || count_warps(sa) == slots || count_warps(g.sec[b]) == slots) continue;
        if (rnd(100) < g.c.one_way_percent)
            add_warp(sa, b);
        else
            cosmo_link2(b, a);
        added++;
    }
}

void sort_warps(gen_ctx& g) {
    for (int32_t s = 1; s <= g.n; s++) {
        int32_t* w = g.sec[s].warps;
        std::sort(w, w + slots, [](int32_t a, int32_t b) { return cmp_int(a, b) < 0; });
    }
}

// Names the nebulae; a sector belongs to the first nebula whose reach covers it.
void nebulae(gen_ctx& g) {
    int32_t count = g.n / 60 < 4 ? 3 : std::min(g.n / 60, max_nebulae);
    for (int32_t k = 0; k < count; k++) {
        int32_t center = g.pick();
        int32_t radius = rnd_range(2, 4);
        gen_name(db.hdr.nebula_names[k], sizeof db.hdr.nebula_names[k], 1);
        // Only the sectors within the radius matter, so the search stops there.
        cosmo_bfs_from(center, g.w.dist.data(), radius);
        for (int32_t s = fed_last + 1; s <= g.n; s++) {
            int32_t d = g.w.dist[s];
            if (d >= 0 && d <= radius && g.sec[s].nebula < 0) g.sec[s].nebula = static_cast<int16_t>(k);
        }
    }
}

void set_name(char* field, size_t size, const char* text) {
    str_ncpy(field, text, static_cast<int>(size));
}

// The StarDock, 3 to 12 hops from Sol in a sector with at least three lanes.
void place_stardock(gen_ctx& g) {
    int32_t dock = 0;
    for (int t = 0; t < 500 && dock == 0; t++) {
        int32_t s = g.pick();
        int32_t d = g.w.dist[s];
        if (count_warps(g.sec[s]) >= 3 && d >= 3 && d <= 12) dock = s;
    }
    if (dock == 0) dock = g.w.order[0];
    db.hdr.stardock_sector = dock;
    sector_rec& sd = g.sec[dock];
    sd.port_class = 9;
    set_name(sd.port_name, sizeof sd.port_name, stardock_name);
    sd.port_fighters = 50000;
    sd.nebula = -1;
}

// Sol's port and two more Class 0 ports farther than four hops from Sol.
void place_class0(gen_ctx& g) {
    sector_rec& s1 = g.sec[sol];
    s1.port_class = 0;
    set_name(s1.port_name, sizeof s1.port_name, "Sol");
    s1.port_fighters = 100000;
    db.hdr.class0_sector[0] = sol;
    for (int k = 1; k <= 2; k++) {
        int32_t s = 0;
        for (int t = 0; t < 500; t++) {
            s = g.pick();
            if (g.sec[s].port_class < 0 && g.w.dist[s] > 4) break;
        }
        // When every pick failed the last one stands, but never over the StarDock
        // or the other Class 0 port: the first free sector of the shuffle takes it.
        if (g.sec[s].port_class >= 0)
            for (int32_t o : g.w.order)
                if (g.sec[o].port_class < 0) {
                    s = o;
                    break;
                }
        db.hdr.class0_sector[k] = s;
        sector_rec& p = g.sec[s];
        p.port_class = 0;
        gen_name(p.port_name, sizeof p.port_name, 2);
        p.port_fighters = 20000;
    }
}

// The Ferrengi live in the portless sector farthest from Sol (the first such in
// sector order).
void place_ferrengi_home(gen_ctx& g) {
    int32_t home = g.w.order[0];
    for (int32_t s = fed_last + 1; s <= g.n; s++)
        if (g.w.dist[s] > g.w.dist[home] && g.sec[s].port_class < 0) home = s;
    db.hdr.ferrengi_home = home;
    sector_rec& h = g.sec[home];
    h.fighters = 2 * g.n + 5000;  // n is at most 20000
    h.fig_owner = owner_ferrengi;
    h.fig_mode = fig_defensive;
    set_name(h.beacon, sizeof h.beacon, ferrengi_beacon);
}

// FedSpace gets a port one time in two whatever PortPercent says.
void trading_ports(gen_ctx& g) {
    for (int32_t s = 2; s <= g.n; s++) {
        sector_rec& p = g.sec[s];
        if (p.port_class >= 0 || s == db.hdr.ferrengi_home) continue;
        int32_t chance = s <= fed_last ? 50 : g.c.port_percent;
        if (rnd(100) >= chance) continue;
        int32_t d = rnd(100);
        p.port_class = static_cast<int8_t>(d < 5 ? 7 : d < 10 ? 8 : rnd(6) + 1);
        gen_name(p.port_name, sizeof p.port_name, 0);
        for (int c = 0; c < ncomm; c++) {
            p.port_max[c] = rnd_range(4, 30) * 100;
            p.port_stock[c] = rnd_range(55, 100) * p.port_max[c] / 100;
        }
        p.port_credits = rnd_range(10, 80) * 1000;
        p.port_fighters = rnd_range(0, 4000) + 1000;
    }
}

void hazards(gen_ctx& g) {
    for (int32_t k = 0; k < g.n / 50; k++) {
        int32_t s = g.pick();
        g.sec[s].navhaz = rnd_range(5, 40);
    }
}

void mercenaries(gen_ctx& g) {
    for (int32_t k = 0; k < g.n / 40; k++) {
        int32_t s = g.pick();
        sector_rec& p = g.sec[s];
        if (p.fig_owner != 0 || s == db.hdr.stardock_sector) continue;
        p.fighters = rnd_range(5, 60) * 10;
        p.fig_owner = owner_rogue;
        p.fig_mode = rnd(3) == 0 ? fig_toll : fig_defensive;
    }
}

void terra(const cosmo_origin& o) {
    planet_rec& t = db.planets[0];
    t = planet_rec{};
    t.in_use = 1;
    t.ptype = 0;
    set_name(t.name, sizeof t.name, "Terra");
    t.sector = sol;
    t.owner = owner_nobody;
    t.creator = 0;
    for (int32_t& c : t.colonists) c = 30000;
    t.no_production = 1;
    t.created_time = o.now;
}

game_hdr new_header(const config_rec& c, const cosmo_origin& o) {
    game_hdr h{};
    h.num_sectors = c.sectors;
    h.max_players = c.max_players;
    h.max_planets = c.max_planets;
    h.max_corps = c.max_corps;
    h.num_npcs = c.ferrengi + c.aliens + 8;
    // The rules are frozen into the game as one block of 32 words.
    static_assert(offsetof(game_hdr, turns_per_day) == 112 && offsetof(game_hdr, nebula_names) == 240);
    static_assert(offsetof(config_rec, turns_per_day) == 36 && offsetof(config_rec, idle_seconds) == 164);
    std::memcpy(&h.turns_per_day, &c.turns_per_day, 128);
    h.created_time = o.now;
    h.last_maint_day = o.today;
    h.seed = o.seed;
    h.tricron_jackpot = 5000;
    return h;
}

// One line on the stage a verbose creation has reached: a large universe takes a
// while, and the sysop should see it is moving.
void stage(int verbose, const char* what) {
    if (!verbose) return;
    std::printf("  %s...\n", what);
    std::fflush(stdout);
}

void print_summary(const gen_ctx& g, uint32_t started_ms) {
    int32_t ports = 0;
    for (int32_t s = 1; s <= g.n; s++) ports += (g.sec[s].port_class >= 1 && g.sec[s].port_class <= 8);
    std::printf("  %d trading ports, StarDock in sector %d, Class 0 ports in %d, %d and %d\n", ports,
                db.hdr.stardock_sector, db.hdr.class0_sector[0], db.hdr.class0_sector[1],
                db.hdr.class0_sector[2]);
    std::printf("  Ferrengi home sector %d.  Done.\n", db.hdr.ferrengi_home);
    int32_t npcs = 0;
    for (int i = 0; i < db.hdr.num_npcs; i++) npcs += db.npcs[i].in_use ? 1 : 0;
    std::printf("ZQ64: universe created: %d sectors, %d trading ports, %d non-player traders, %.2f s.\n",
                g.n, ports, npcs, (plat_ms() - started_ms) / 1000.0);
    std::fflush(stdout);
}

}  // namespace

void cosmo_link2(int32_t a, int32_t b) {
    if (a == b || !db_sector_ok(a) || !db_sector_ok(b)) return;
    add_warp(db.sectors[b], a);
    add_warp(db.sectors[a], b);
}

void cosmo_bfs_from(int32_t start, int32_t* dist, int32_t limit) {
    const int32_t n = db.hdr.num_sectors;
    std::fill(dist, dist + n + 1, -1);
    if (start < 1 || start > n) return;
    // Each sector enters the queue once, so n slots always suffice.
    std::vector<int32_t> queue(n);
    int32_t head = 0, tail = 0;
    dist[start] = 0;
    queue[tail++] = start;
    while (head < tail) {
        int32_t s = queue[head++];
        int32_t d = dist[s] + 1;
        if (d > limit) continue;
        for (int32_t to : db.sectors[s].warps)
            if (to >= 1 && to <= n && dist[to] < 0) {
                dist[to] = d;
                queue[tail++] = to;
            }
    }
}

int cosmogen(const char* dir, const config_rec& c, int verbose) {
    cosmo_origin o;
    o.now = plat_now();
    o.today = plat_today();
    o.seed = static_cast<uint32_t>(o.now) ^ plat_ms();
    return cosmogen_from(dir, c, verbose, o);
}

int cosmogen_from(const char* dir, const config_rec& c, int verbose, const cosmo_origin& o,
                  cosmo_work* keep) {
    const uint32_t started_ms = plat_ms();
    gen_ctx g;
    g.c = clamped(c);  // a copy: c may be the global cfg, which is replaced below
    g.n = g.c.sectors;
    g.m = g.n - fed_last;

    game_hdr h = new_header(g.c, o);
    rnd_seed(h.seed);
    if (db_create(dir, h) != 0) {
        std::fprintf(stderr, "Cosmogen: cannot create data files in %s\n", dir);
        db_close();
        return -1;
    }
    if (verbose) {
        std::printf("Creating a %d sector universe in %s\n", g.n, dir);
        std::fflush(stdout);
    }
    g.sec = db.sectors;
    g.w.dist.assign(g.n + 1, -1);

    stage(verbose, "laying the warp lanes");
    lay_core(g);
    shuffle(g);
    spanning_tree(g);
    mark_dead_ends(g);
    extra_lanes(g);
    sort_warps(g);
    stage(verbose, "placing nebulae, the StarDock and the ports");
    nebulae(g);
    cosmo_bfs_from(sol, g.w.dist.data());
    place_stardock(g);
    place_class0(g);
    place_ferrengi_home(g);
    trading_ports(g);
    stage(verbose, "placing hazards, mercenaries and Terra");
    hazards(g);
    mercenaries(g);
    terra(o);

    if (keep)
        *keep = std::move(g.w);
    else
        g.w = cosmo_work{};
    cfg = g.c;
    npc_spawn_all();

    stage(verbose, "writing the game files");
    if (db_write_all() != 0) {
        std::fprintf(stderr, "Cosmogen: write failed\n");
        db_close();
        return -1;
    }
    news_add("%s", first_news);
    if (verbose) print_summary(g, started_ms);
    db_close();
    return 0;
}
