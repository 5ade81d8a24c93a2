// Integrity check of a loaded game: what Cosmogen guarantees and play never undoes.
#include "support/invariants.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "db/db.h"
#include "npc/npc.h"
#include "rules/rules.h"

namespace {

// Goes through the tables of the game loaded in `db` and collects a line of text for each rule it
// finds broken. check_universe_invariants first makes sure that the tables exist and the sector
// count is in range, because the checks after that index by this count. It then runs them in turn
// on one shared checker, whose list is what the caller gets back. A failed check does not stop the
// next one, so a single fault can give several lines. The list stops growing at 200 lines.
struct checker {
    std::vector<std::string> bad;
    // The object itself counts as argument 1 of a member function, so the format is argument 2 and
    // its values start at 3. Text longer than 299 characters is cut.
    __attribute__((format(printf, 2, 3))) void fail(const char* fmt, ...) {
        if (bad.size() >= 200) return;  // enough to see what went wrong
        char buf[300];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        bad.emplace_back(buf);
    }
};

// Text of a fixed-size field, bounded by the field even without a NUL.
std::string_view field(const char* f, size_t size) { return {f, strnlen(f, size)}; }
// A macro, because sizeof must see the array member itself; inside a function the array would have
// become a pointer and the size would be lost.
#define FIELD(x) field((x), sizeof(x))

// The twenty lanes of the FedSpace core, each of them two-way.
constexpr int32_t core_links[20][2] = {
    {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5},
    {7, 6}, {2, 7}, {2, 8}, {3, 8}, {4, 9}, {5, 9}, {6, 10}, {7, 10}, {9, 8}, {10, 9},
};

// Looks at all the slots whatever their order, so it also works on a list check_warps has found
// unsorted. Asking for 0 would match an empty slot; callers pass real sector numbers.
bool links_to(const sector_rec& s, int32_t to) {
    return std::find(std::begin(s.warps), std::end(s.warps), to) != std::end(s.warps);
}

void check_header(checker& c, int32_t n) {
    const game_hdr& h = db.hdr;
    if (std::memcmp(h.magic, db_magic, sizeof h.magic) != 0) c.fail("header magic is not ZQ64DB1");
    if (h.version != db_version) c.fail("header version %d", h.version);
    // Sectors 1 to 10 are FedSpace, so a place that must lie beyond it has to be in 11..n.
    auto outer = [n](int32_t s) { return s >= 11 && s <= n; };
    if (!outer(h.stardock_sector)) c.fail("StarDock in sector %d", h.stardock_sector);
    if (h.class0_sector[0] != 1) c.fail("first Class 0 port in sector %d, not Sol", h.class0_sector[0]);
    for (int k = 1; k <= 2; k++)
        if (!outer(h.class0_sector[k])) c.fail("Class 0 port %d in sector %d", k, h.class0_sector[k]);
    // The first Class 0 port needs no comparison here: it has to be in sector 1, and the other
    // three places have to be 11 or higher.
    if (h.class0_sector[1] == h.class0_sector[2] || h.class0_sector[1] == h.stardock_sector ||
        h.class0_sector[2] == h.stardock_sector)
        c.fail("StarDock %d and Class 0 ports %d, %d share a sector", h.stardock_sector, h.class0_sector[1],
               h.class0_sector[2]);
    if (!outer(h.ferrengi_home)) c.fail("Ferrengi home in sector %d", h.ferrengi_home);
    if (h.days_run < 0) c.fail("days_run %d", h.days_run);
    for (int t = 0; t < tab_count; t++)
        if (h.gen[t] < 0) c.fail("generation of table %d is %d", t, h.gen[t]);
}

void check_warps(checker& c, int32_t n) {
    for (int32_t w : db.sectors[0].warps)
        if (w != 0) c.fail("sector record 0 has a warp to %d", w);
    // A good list is packed to the front and strictly ascending, which also rules out duplicates:
    // 3, 9, 40, 0, 0, 0 passes, 3, 0, 9 fails at the 9 for the gap, and 3, 9, 9 fails for the
    // order.
    for (int32_t s = 1; s <= n; s++) {
        const int32_t* w = db.sectors[s].warps;
        bool empty_seen = false;
        for (int k = 0; k < 6; k++) {
            if (w[k] == 0) {
                empty_seen = true;
                continue;
            }
            if (empty_seen) c.fail("sector %d: warp %d after an empty slot", s, w[k]);
            if (w[k] < 1 || w[k] > n) c.fail("sector %d: warp to %d outside the universe", s, w[k]);
            if (w[k] == s) c.fail("sector %d warps to itself", s);
            // An empty slot before this one is left out of the comparison, so a gap is not
            // reported a second time as a wrong order.
            if (k > 0 && w[k - 1] != 0 && w[k - 1] >= w[k])
                c.fail("sector %d: warps %d, %d not strictly ascending", s, w[k - 1], w[k]);
        }
    }

    const sector_rec* sec = db.sectors;
    for (int k = 0; k < 6; k++) {
        int32_t want = k + 2;  // Sol's list is full: 2..7
        if (sec[1].warps[k] != want) c.fail("Sol warp slot %d is %d, not %d", k, sec[1].warps[k], want);
    }
    for (const auto& l : core_links)
        if (!links_to(sec[l[0]], l[1]) || !links_to(sec[l[1]], l[0]))
            c.fail("FedSpace lane %d-%d missing or one-way", l[0], l[1]);
    // Only sectors 8, 9 and 10 lead out of FedSpace, by exactly one lane each, and that lane must
    // also lead back. Sectors 1 to 7 have none.
    for (int32_t s = 1; s <= 10; s++) {
        int outside = 0;
        for (int32_t w : sec[s].warps) {
            if (w <= 10) continue;
            outside++;
            // A warp beyond n was already reported above; testing it again here keeps it from
            // indexing past the sector table.
            if (w <= n && !links_to(sec[w], s)) c.fail("lane %d-%d out of FedSpace is one-way", s, w);
        }
        int want = s >= 8 ? 1 : 0;
        if (outside != want) c.fail("FedSpace sector %d has %d lanes out of FedSpace, not %d", s, outside, want);
    }
}

// Every sector can be reached from Sol, and Sol from every sector.
void check_reach(checker& c, int32_t n) {
    std::vector<int32_t> queue;
    queue.reserve(n);
    std::vector<uint8_t> seen(n + 1, 0);
    // Breadth-first search from Sol; next_of decides which way the lanes are followed. The queue
    // grows while head moves along it, and the search ends when head catches up. Each sector
    // enters at most once, so the n places reserved are enough.
    auto search = [&](auto&& next_of) {
        std::fill(seen.begin(), seen.end(), 0);
        queue.clear();
        queue.push_back(1);
        seen[1] = 1;
        for (size_t head = 0; head < queue.size(); head++) next_of(queue[head]);
    };
    auto visit = [&](int32_t to) {
        // The range test skips empty slots, which hold 0, and keeps malformed warps from indexing
        // outside `seen`.
        if (to >= 1 && to <= n && !seen[to]) {
            seen[to] = 1;
            queue.push_back(to);
        }
    };
    search([&](int32_t s) {
        for (int32_t w : db.sectors[s].warps) visit(w);
    });
    for (int32_t s = 1; s <= n; s++)
        if (!seen[s]) c.fail("sector %d cannot be reached from Sol", s);

    // Backwards: the lanes leading into each sector.
    std::vector<std::vector<int32_t>> into(n + 1);
    // With the lanes turned round, one search from Sol finds every sector that has a way to Sol,
    // instead of one search per sector. If 12 warps to 1 but nothing leads to 12, into[1] holds
    // 12: this search reaches it and the forward one does not.
    for (int32_t s = 1; s <= n; s++)
        for (int32_t w : db.sectors[s].warps)
            if (w >= 1 && w <= n) into[w].push_back(s);
    search([&](int32_t s) {
        for (int32_t from : into[s]) visit(from);
    });
    for (int32_t s = 1; s <= n; s++)
        if (!seen[s]) c.fail("no way back to Sol from sector %d", s);
}

void check_nebulae(checker& c, int32_t n) {
    // One nebula per 60 sectors in whole numbers, at least 3 and at most max_nebulae: 100 sectors
    // give 1 and so 3, while 300 give 5 if the maximum allows it.
    const int32_t count = n / 60 < 4 ? 3 : std::min(n / 60, max_nebulae);
    for (int32_t k = 0; k < max_nebulae; k++) {
        auto name = FIELD(db.hdr.nebula_names[k]);
        if (k < count && name.empty()) c.fail("nebula %d has no name", k);
        if (k >= count && !name.empty()) c.fail("unused nebula row %d is named", k);
    }
    for (int32_t s = 1; s <= n; s++) {
        // A negative number means no nebula. Others are rows of the name table, so with 3 nebulae
        // the highest valid one is 2.
        int16_t nb = db.sectors[s].nebula;
        if ((s <= 10 || s == db.hdr.stardock_sector) && nb >= 0)
            c.fail("FedSpace sector %d lies in nebula %d", s, nb);
        if (nb >= count) c.fail("sector %d: nebula %d of %d", s, nb, count);
    }
}

void check_ports(checker& c, int32_t n) {
    const game_hdr& h = db.hdr;
    for (int32_t s = 1; s <= n; s++) {
        const sector_rec& p = db.sectors[s];
        bool class0_here = s == h.class0_sector[0] || s == h.class0_sector[1] || s == h.class0_sector[2];
        if (p.port_class < -1 || p.port_class > 9) c.fail("sector %d: port class %d", s, p.port_class);
        // Comparing the two truths catches both directions: a class 9 port anywhere else, and a
        // StarDock sector whose port is not class 9. The Class 0 test below works the same way.
        if ((p.port_class == 9) != (s == h.stardock_sector))
            c.fail("sector %d: port class %d (StarDock is %d)", s, p.port_class, h.stardock_sector);
        if ((p.port_class == 0) != class0_here) c.fail("sector %d: port class %d, Class 0 place %d", s,
                                                       p.port_class, class0_here);
        if (p.port_class >= 0 && FIELD(p.port_name).empty()) c.fail("sector %d: port without a name", s);
    }
    if (FIELD(db.sectors[1].port_name) != "Sol") c.fail("Sol's port is not named Sol");
    // check_header reports a bad StarDock sector but lets the run go on, so the number is tested
    // before it is used as an index.
    if (db_sector_ok(h.stardock_sector) && FIELD(db.sectors[h.stardock_sector].port_name) != "StarDock Alpha")
        c.fail("the StarDock is not named StarDock Alpha");
}

void check_terra(checker& c) {
    if (db.hdr.max_planets < 1) {
        c.fail("no room for Terra");
        return;
    }
    const planet_rec& t = db.planets[0];
    if (!t.in_use || FIELD(t.name) != "Terra" || t.sector != 1 || t.ptype != 0 || !t.no_production ||
        t.creator != 0)
        c.fail("planet 0 is not Terra in Sol");
}

void check_npcs(checker& c, int32_t n) {
    for (int32_t i = 0; i < db.hdr.num_npcs; i++) {
        const npc_rec& r = db.npcs[i];
        if (!r.in_use) continue;
        if (r.kind != npc_ferrengi && r.kind != npc_alien) c.fail("npc %d: kind %d", i, r.kind);
        if (r.sector < 1 || r.sector > n) c.fail("npc %d in sector %d", i, r.sector);
        // Any kind other than Ferrengi is held against the alien ships, so a record of unknown
        // kind can give a second line here.
        const int32_t* fleet = r.kind == npc_ferrengi ? ferrengi_ships : alien_ships;
        if (std::find(fleet, fleet + 5, r.ship_type) == fleet + 5)
            c.fail("npc %d (kind %d) flies ship type %d", i, r.kind, r.ship_type);
        // When ship_of yields no type there is no upper limit to compare with, and only a negative
        // fighter count is reported.
        const ship_type* st = ship_of(r.ship_type);
        if (r.fighters < 0 || (st && r.fighters > st->max_fighters))
            c.fail("npc %d has %d fighters", i, r.fighters);
        if (r.kind == npc_ferrengi && r.sector >= 1 && r.sector <= 10) c.fail("Ferrengi %d in FedSpace", i);
    }
}

// What holds only of a universe nobody has played in yet.
void check_fresh(checker& c, int32_t n) {
    const game_hdr& h = db.hdr;
    if (h.days_run != 0 || h.evt_seq != 0 || h.tricron_jackpot != 5000)
        c.fail("new header: days_run %d, evt_seq %d, jackpot %d", h.days_run, h.evt_seq, h.tricron_jackpot);
    for (int32_t s = 1; s <= n; s++) {
        const sector_rec& p = db.sectors[s];
        if (p.port_class >= 1 && p.port_class <= 8) {
            for (int k = 0; k < 3; k++) {
                // Capacity is 400 to 3000 in steps of 100, and stock starts between 55 percent of
                // it and full: a capacity of 1000 allows 550 to 1000.
                int32_t mx = p.port_max[k], st = p.port_stock[k];
                if (mx < 400 || mx > 3000 || mx % 100 != 0) c.fail("port %d: capacity %d", s, mx);
                if (st < mx * 55 / 100 || st > mx) c.fail("port %d: stock %d of %d", s, st, mx);
            }
            if (p.port_credits < 10000 || p.port_credits > 80000 || p.port_credits % 1000 != 0)
                c.fail("port %d: %d credits", s, p.port_credits);
            if (p.port_fighters < 1000 || p.port_fighters > 5000)
                c.fail("port %d: %d fighters", s, p.port_fighters);
        } else if (p.port_class < 0) {
            if (!FIELD(p.port_name).empty() || p.port_credits || p.port_fighters || p.port_max[0] ||
                p.port_stock[0])
                c.fail("sector %d has no port but port data", s);
        }
        if (p.port_destroyed || p.port_last_docked) c.fail("port %d already used", s);
        // Hazard is either absent or 5 to 40, and FedSpace must have none at all.
        if (p.navhaz != 0 && (p.navhaz < 5 || p.navhaz > 40 || s <= 10))
            c.fail("sector %d: hazard %d", s, p.navhaz);
        if (p.armids || p.limpets || p.armid_owner || p.limpet_owner || p.photon_until || p.toll_credits)
            c.fail("sector %d: mines or photon effects at creation", s);
        if (s == h.ferrengi_home) {
            if (p.port_class >= 0) c.fail("the Ferrengi home %d has a port", s);
            // The home garrison depends on the size of the universe: 100 sectors need exactly 5200
            // fighters.
            if (p.fig_owner != owner_ferrengi || p.fighters != 2 * n + 5000 || p.fig_mode != 0)
                c.fail("Ferrengi home %d: %d fighters of %d, mode %d", s, p.fighters, p.fig_owner, p.fig_mode);
            if (FIELD(p.beacon) != "Ferrengi territory - keep out!") c.fail("Ferrengi home %d: beacon", s);
        } else {
            if (!FIELD(p.beacon).empty()) c.fail("sector %d has a beacon", s);
            // Outside the Ferrengi home, fighters may belong only to the mercenaries: 50 to 600 in
            // tens, in mode 0 or 2, and neither in FedSpace nor at the StarDock. Any other sector
            // must have no owner and no fighters.
            if (p.fig_owner == owner_rogue) {
                if (s <= 10 || s == h.stardock_sector || p.fighters < 50 || p.fighters > 600 ||
                    p.fighters % 10 != 0 || (p.fig_mode != 0 && p.fig_mode != 2))
                    c.fail("mercenaries in %d: %d fighters, mode %d", s, p.fighters, p.fig_mode);
            } else if (p.fig_owner != 0 || p.fighters != 0) {
                c.fail("sector %d: %d fighters of %d", s, p.fighters, p.fig_owner);
            }
        }
    }
    for (int32_t i = 0; i < h.max_players; i++)
        if (db.players[i].in_use) c.fail("trader slot %d in use", i);
    // Starts at 1 because slot 0 is Terra, which is in use from the beginning.
    for (int32_t i = 1; i < h.max_planets; i++)
        if (db.planets[i].in_use) c.fail("planet %d in use", i);
    for (int32_t i = 0; i <= h.max_corps; i++)
        if (db.corps[i].in_use) c.fail("corporation %d in use", i);
    for (int32_t i = 0; i < h.num_npcs; i++) {
        const npc_rec& r = db.npcs[i];
        if (!r.in_use) continue;
        if (r.grudge != 0) c.fail("npc %d holds a grudge", i);
        if (r.kind == npc_ferrengi && r.sector != h.ferrengi_home) c.fail("Ferrengi %d away from home", i);
        if (r.kind == npc_alien && r.sector < 11) c.fail("alien %d starts in FedSpace", i);
        std::string_view name = FIELD(r.name);
        std::string_view tail = r.kind == npc_ferrengi ? " of the Ferrengi" : " the Trader";
        // The name must be longer than its ending, so " the Trader" alone fails. Testing the size
        // first also keeps the subtraction from wrapping below zero.
        if (name.size() <= tail.size() || name.substr(name.size() - tail.size()) != tail)
            c.fail("npc %d named \"%.*s\"", i, static_cast<int>(name.size()), name.data());
    }
}

}  // namespace

std::vector<std::string> check_universe_invariants(bool fresh) {
    checker c;
    const int32_t n = db.hdr.num_sectors;
    if (!db.sectors || !db.players || !db.planets || !db.corps || !db.npcs) {
        c.fail("no game is loaded");
        return c.bad;
    }
    // Stops here because the later loops run to n and the fixed lanes need sectors 1 to 10 to
    // exist. Both 100 and 20000 pass.
    if (n < 100 || n > 20000) {
        c.fail("num_sectors %d outside 100..20000", n);
        return c.bad;
    }
    // The order decides what survives the limit on lines: a badly broken warp network can fill the
    // list before the later checks add anything.
    check_header(c, n);
    check_warps(c, n);
    check_reach(c, n);
    check_nebulae(c, n);
    check_ports(c, n);
    check_terra(c);
    check_npcs(c, n);
    if (fresh) check_fresh(c, n);
    return c.bad;
}
