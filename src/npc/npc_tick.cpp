// The non-player traders at work: one step at a time through the lanes, a Ferrengi
// chasing the trader it holds a grudge against, raids on parked ships, and what
// happens to a trader who arrives where they are.
#include <algorithm>
#include <cstring>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "npc/npc.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "sectors/sectors.h"
#include "ships/ships.h"
#include "term/term.h"

namespace {

// Greetings of good-natured aliens.
constexpr const char* alien_hails[5] = {
    "\"Greetings, native.  Your ports are... quaint.\"",
    "\"We come in peace.  Mostly.\"",
    "\"Organics here are cheap.  We are buying.\"",
    "\"Have you seen the Ferrengi?  They owe us money.\"",
    "\"Your sector is pleasant.  We may stay a while.\"",
};

// Chance in percent that a non-player trader holding a grudge against the
// arriving trader attacks him.
constexpr int32_t grudge_chance = 90;


// A name field as text, bounded by the field even when a damaged file left no NUL.

bool is_ferrengi(const npc_rec& n) { return n.kind == npc_ferrengi; }

// The one sector a non-player trader moves to this time, or 0 to stay. A Ferrengi
// never crosses into FedSpace, not even on the trail of a grudge.
int32_t next_sector(const npc_rec& n) {
    const bool ferrengi = is_ferrengi(n);
    if (ferrengi && db_pnum_ok(n.grudge) && db.players[n.grudge - 1].in_use && rnd(2) != 0) {
        static int route[route_max];
        int len = plot_course(n.sector, db.players[n.grudge - 1].sector, route, route_max, 0);
        if (len >= 2 && db_sector_ok(route[1]) && !in_fedspace(route[1])) return route[1];
        return 0;
    }
    int w = nwarps(n.sector);
    if (w <= 0) return 0;
    int32_t to = db.sectors[n.sector].warps[rnd(w)];
    if (!db_sector_ok(to) || (ferrengi && in_fedspace(to))) return 0;
    return to;
}

// The first parked ship a raider in its sector can reach: in use, there, not
// resting in a citadel, nobody aboard right now and not cloaked. -1 when none.
int parked_victim(int32_t sector) {
    for (int i = 0; i < db.hdr.max_players; i++) {
        const player_rec& p = db.players[i];
        if (p.in_use && p.sector == sector && p.citadel_rest == 0 && !player_online(i) && !p.cloaked)
            return i;
    }
    return -1;
}

// One ambush of the current trader by non-player trader i, which decided to
// attack with data from before the lock. 1 when the trader's ship was destroyed.
int ambush(int i, int32_t sector) {
    db_lock();
    npc_rec& n = db.npcs[i];
    player_rec& p = db.players[me];
    // Another node may have destroyed or moved it, or moved our trader (a
    // destruction elsewhere sends his pod away) since the refresh.
    if (!n.in_use || n.sector != sector || p.sector != sector) {
        db_unlock();
        return 0;
    }
    const std::string name = field_plain(n.name);
    int64_t h = static_cast<int64_t>(std::max(n.fighters, 0)) * rnd_range(30, 70);
    int64_t wave = h / 100;
    t_printf("|12%s ambushes you with %s fighters!|07\n", name.c_str(), commas(wave));
    n.fighters = clamp32(n.fighters - h / 400);  // a quarter of the wave is lost
    db_dirty_npc(i);

    if (is_ferrengi(n) && p.credits > 0 && rnd(2) != 0) {
        int64_t siphoned = static_cast<int64_t>(p.credits) * rnd_range(5, 20) / 100;
        p.credits = clamp32(p.credits - siphoned);
        n.credits = clamp32(static_cast<int64_t>(n.credits) + siphoned);
        db_dirty_pl(me);
        if (siphoned != 0)
            t_printf("|12In the confusion they siphon %s credits from your accounts!|07\n", commas(siphoned));
    }

    const ship_type* hull = ship_of(n.ship_type);
    int64_t damage = wave * (hull ? hull->off_odds : ships[0].off_odds) / 10;
    int destroyed = damage_player(me, clamp32(damage), name.c_str(), -1);
    db_unlock();
    return destroyed;
}

}  // namespace

void npc_tick() {
    if (!db.npcs || db.hdr.num_npcs <= 0 || rnd(3) != 0) return;
    int r = rnd(db.hdr.num_npcs);
    npc_rec& n = db.npcs[r];
    if (!n.in_use) return;

    int32_t to = next_sector(n);
    if (to != 0) n.sector = to;
    db_dirty_npc(r);

    if (!is_ferrengi(n) || in_fedspace(n.sector) || rnd(100) >= db.hdr.ferrengi_aggression) return;
    int victim = parked_victim(n.sector);
    if (victim >= 0) raid_parked(n, victim);
}

void raid_parked(npc_rec& raider, int idx) {
    if (!db_player_ok(idx)) return;
    player_rec& p = db.players[idx];

    // A trader in debt has nothing to lose; the raid still happens and says so.
    int64_t stolen = static_cast<int64_t>(p.credits) * rnd_range(10, 40) / 100;
    if (stolen < 1) stolen = 0;
    p.credits = clamp32(p.credits - stolen);
    raider.credits = clamp32(static_cast<int64_t>(raider.credits) + stolen);
    p.fighters = clamp32(std::max<int64_t>(0, static_cast<int64_t>(p.fighters) - std::max(raider.fighters, 0) / 3));

    char text[200];
    snprintf(text, sizeof text, "%s raided your parked ship in sector %d, stealing %s credits.",
             field_plain(raider.name).c_str(), p.sector, commas(stolen));
    mail_send(idx, "Ship's computer", text, 1);
    db_dirty_pl(idx);
    // The raider's own record changed too; mark it when it is one of the table's.
    if (db.npcs && &raider >= db.npcs && &raider < db.npcs + db.hdr.num_npcs)
        db_dirty_npc(static_cast<int32_t>(&raider - db.npcs));
}

int npc_encounter(int sector) {
    db_refresh();
    if (!db_player_ok(me) || !db.npcs) return 0;
    for (int i = 0; i < db.hdr.num_npcs; i++) {
        const npc_rec& n = db.npcs[i];
        if (!n.in_use || n.sector != sector) continue;
        const bool ferrengi = is_ferrengi(n);
        if (!ferrengi && n.alignment >= 0) {
            t_printf("|13%s hails you: |07%s\n", field_plain(n.name).c_str(), alien_hails[rnd(5)]);
            continue;
        }
        int32_t chance = ferrengi ? db.hdr.ferrengi_aggression : db.hdr.ferrengi_aggression / 3;
        if (n.grudge == me + 1) chance = grudge_chance;
        // Only more than three times the raider's fighters scares it off.
        if (static_cast<int64_t>(db.players[me].fighters) > 3 * static_cast<int64_t>(n.fighters)) chance /= 3;
        if (rnd(100) < chance) {
            if (ambush(i, sector)) return 1;
        } else if (ferrengi) {
            t_printf("|12%s eyes your ship greedily, but keeps its distance.|07\n", field_plain(n.name).c_str());
        }
    }
    return 0;
}
