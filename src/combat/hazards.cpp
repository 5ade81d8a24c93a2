// What meets a ship arriving in a sector: debris, mines, the planets' Quasar
// Cannons, hostile fighters (toll, offensive, defensive) and the non-player traders.
#include <cstdint>
#include <string>

#include "combat/combat.h"
#include "combat/combat_internal.h"
#include "db/db.h"
#include "db/sidefiles.h"
#include "defences/defences.h"
#include "live/live.h"
#include "npc/npc.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "sectors/sectors.h"
#include "term/term.h"

using namespace combat;

namespace {

// Damage of one Armid mine.
constexpr int64_t armid_damage = 50;
// Limpets attach on draws 0..34 of 100.
constexpr int32_t limpet_chance = 35;
// Credits a toll fighter asks for passage.
constexpr int64_t toll_per_fighter = 3;
// One fighter in this many covers a retreat with a point of damage.
constexpr int32_t retreat_cover = 20;
// A retreat that would destroy the ship strips it bare instead on 70 draws in 100.
constexpr int32_t retreat_spared = 30;


// What the fighter cycles decided.
constexpr int cycles_done = -1;  // the fighters let the trader through: go on
// any other value is the result of enter_sector_hazards


// The trader is still where the arrival happened and still alive to meet it.
bool still_in(int32_t sector) { return cur().sector == sector && !cur().dead; }

// Under the lock: debris, Armid mines, Limpets and the cannons. 1 when the ship
// was destroyed.
int arrival_strikes(int32_t sector, int32_t now, bool prot) {
    sector_rec& s = db.sectors[sector];

    // Debris strikes everyone, protected or not, disrupted or not.
    if (s.navhaz > 0 && rnd(100) <= s.navhaz / 3) {
        t_out("|12You plough through a field of debris!|07\n");
        const int64_t dmg = static_cast<int64_t>(s.navhaz) * rnd_range(2, 8);
        if (damage_player(me, clamp32(dmg), "space debris", -1)) return 1;
    }
    if (disrupted(s, now) || prot) return 0;

    if (s.armids > 0 && !owner_friendly(s.armid_owner, me)) {
        const int32_t m = s.armids;
        const int64_t p = static_cast<int64_t>(m) * rnd_range(5, 30);
        int64_t hits = 0;
        if (p >= 100) hits = p / 100;
        else if (rnd(2) != 0) hits = 1;
        if (hits > 0) {
            const int32_t n = hits < m ? static_cast<int32_t>(hits) : m;
            const int32_t owner = s.armid_owner;
            s.armids -= n;
            if (hits >= m) s.armid_owner = owner_nobody;
            db_dirty_sec(sector);
            t_printf("|12%s Armid mine%s detonate%s against your hull!|07\n", commas(n), n == 1 ? "" : "s",
                     n == 1 ? "s" : "");
            if (attacker_of(owner) >= 0)
                evt_post(evt_personal, owner, me + 1, "%s hit your mines in sector %d.", field_str(cur().alias).c_str(),
                         sector);
            if (damage_player(me, clamp32(armid_damage * n), "Armid mines", attacker_of(owner))) return 1;
        }
    }

    if (s.limpets > 0 && !owner_friendly(s.limpet_owner, me) && cur().limpet_owner == 0 &&
        rnd(100) < limpet_chance) {
        // The field keeps its owner even when its last mine has gone.
        s.limpets--;
        cur().limpet_owner = s.limpet_owner;
        db_dirty_sec(sector);
        db_dirty_pl(me);
        t_out("|12Something clanks against your hull...|07\n");
    }

    return planet_qcannon_sector(sector, me) ? 1 : 0;
}

// Nothing in the sector can strike an arriving ship: no debris, no mines, no
// cannon that would fire (what arrival_strikes looks at).
bool nothing_strikes(int32_t sector) {
    const sector_rec& s = db.sectors[sector];
    return s.navhaz <= 0 && s.armids <= 0 && s.limpets <= 0 && !planet_qcannon_aimed(sector, me);
}

// Falls back under fire from c hostile fighters of owner: the cover fire, then
// the way back, shown on the sector screen there unless the call is ending.
// Always ends the arrival (1).
int retreat(int32_t sector, int32_t from, int32_t c, int32_t owner, bool show = true) {
    int32_t d = c / retreat_cover;
    db_lock();
    player_rec& p = cur();
    if (!still_in(sector)) {
        db_unlock();
        return 1;
    }
    const int64_t cover = static_cast<int64_t>(nonneg(p.shields)) + (nonneg(p.fighters));
    if (cover < d && rnd(100) >= retreat_spared) d = static_cast<int32_t>(cover);
    const int destroyed = damage_player(me, d, "fighters covering a retreat", attacker_of(owner));
    db_unlock();
    if (destroyed) return 1;

    // Back the way the ship came, when a lane leads there (not after a TransWarp
    // jump from afar); else along the sector's first lane.
    int32_t dest = from;
    if (dest == 0 || dest == sector || !warp_exists(sector, dest)) dest = db.sectors[sector].warps[0];
    if (dest == 0 || !db_sector_ok(dest)) return 1;
    db_lock();
    if (!still_in(sector)) {
        db_unlock();
        return 1;
    }
    p.prev_sector = sector;
    p.sector = dest;
    db_dirty_pl(me);
    note_arrival();
    db_unlock();
    t_printf("|07You retreat to sector |11%d|07.\n", dest);
    if (show) show_sector(dest);
    return 1;
}

// Toll fighters ask for their fee. Returns 'P' when paid, 'A' to attack, 'R' to
// retreat, 0 to look again.
int toll(int32_t sector, int32_t c, int32_t owner, const std::string& owner_text) {
    const int64_t fee = toll_per_fighter * c;
    fit_printf("|14%s toll fighters (%s) demand %s credits for passage.|07\n", commas(c), owner_text.c_str(),
             commas(fee));
    t_out("|05(P)ay the toll, (A)ttack or (R)etreat? |07");
    const int key = t_hotkey("PAR");
    t_nl();
    if (key != 'P') return key;
    if (cur().credits < fee) {
        t_out("|12You can't pay!|07\n");
        return 'R';
    }
    db_lock();
    sector_rec& s = db.sectors[sector];
    player_rec& p = cur();
    // The fee goes to the group that asked for it, from credits still there.
    if (!still_in(sector) || p.credits < fee || s.fighters <= 0 || s.fig_owner != owner) {
        db_unlock();
        return 0;
    }
    p.credits -= static_cast<int32_t>(fee);
    s.toll_credits = sat_add(s.toll_credits, fee);
    db_dirty_pl(me);
    db_dirty_sec(sector);
    db_unlock();
    t_out("|07The fighters let you pass.\n");
    return 'P';
}

// Offensive fighters strike first: half their number plus one, or twice the
// trader's fighters when that is less. They turn defensive after the strike.
// 1 when the ship was destroyed.
int offensive_strike(int32_t sector, int32_t c, int32_t owner, const std::string& owner_text) {
    const int64_t h = c / 2;
    const int64_t f = cur().fighters;
    const int64_t n = (f <= 0 || h < 2 * f) ? h + 1 : 2 * f;
    t_printf("|12%s offensive fighters belonging to %s attack you!|07\n", commas(n), owner_text.c_str());
    db_lock();
    sector_rec& s = db.sectors[sector];
    if (!still_in(sector) || s.fighters <= 0 || s.fig_owner != owner) {
        db_unlock();
        return 0;
    }
    s.fighters = sub_floor0(s.fighters, n / 3);
    if (s.fighters == 0) s.fig_owner = owner_nobody;
    s.fig_mode = fig_defensive;
    db_dirty_sec(sector);
    const int destroyed = damage_player(me, clamp32(n), owner_text.c_str(), attacker_of(owner));
    db_unlock();
    return destroyed;
}

// One cycle's meeting with c fighters of owner in mode: their questions, the
// strike of an offensive group and the trader's attack. cycles_done when they let
// him through, -2 to look again, else the result of the arrival.
int face_fighters(int32_t sector, int32_t from, int32_t c, int32_t mode, int32_t owner,
                  const std::string& owner_text) {
    int choice;
    if (mode == fig_toll) {
        choice = toll(sector, c, owner, owner_text);
        if (choice == 'P') return cycles_done;
        if (choice == 0) return -2;
    } else {
        if (mode == fig_offensive && offensive_strike(sector, c, owner, owner_text)) return 1;
        t_printf("|12%s defensive fighters belonging to %s block your way.|07\n", commas(c), owner_text.c_str());
        db_refresh();
        if (!still_in(sector)) return 1;
        if (cur().fighters <= 0) {
            t_out("|12You have no fighters - you must retreat!|07\n");
            return retreat(sector, from, c, owner);
        }
        t_out("|05(A)ttack or (R)etreat? |07");
        choice = t_hotkey("AR");
        t_nl();
    }

    if (choice == 'R') return retreat(sector, from, c, owner);
    if (choice != 'A') return -2;
    const int cleared = attack_sector_figs(sector);
    if (cleared || cur().fighters > 0) return -2;
    t_out("|12With no fighters left, you are forced to retreat.|07\n");
    return retreat(sector, from, c, owner);
}

// The cycles of meeting hostile fighters, until they are gone or friendly, the
// toll is paid, the trader retreats or his ship is destroyed.
//
// A caller lost at any of their questions (a hang-up, the inactivity time-out or
// the end of his time, also inside the attack he chose) has not been let through:
// he falls back as if he had answered R, under the same covering fire, before the
// session ends. Leaving the line is never a way past the fighters.
int fighter_cycles(int32_t sector, int32_t from, bool prot) {
    for (;;) {
        db_refresh();
        if (!still_in(sector)) return 1;
        const sector_rec& s = db.sectors[sector];
        if (s.fighters <= 0 || owner_friendly(s.fig_owner, me) || disrupted(s, plat_now()) || prot)
            return cycles_done;

        const int32_t c = s.fighters;
        const int32_t mode = s.fig_mode;
        const int32_t owner = s.fig_owner;
        const std::string owner_text = owner_name(owner);
        if (attacker_of(owner) >= 0)
            evt_post(evt_personal, owner, me + 1, "Your fighters in sector %d report %s entering.", sector,
                     field_str(cur().alias).c_str());

        int r;
        try {
            r = face_fighters(sector, from, c, mode, owner, owner_text);
        } catch (const t_bail_out&) {
            retreat(sector, from, c, owner, false);
            throw;
        }
        if (r != -2) return r;
    }
}

// A trader is protected in FedSpace until his experience reaches the rule's mark.
bool protected_in(int32_t sector) { return in_fedspace(sector) && cur().experience < db.hdr.fed_protect_exp; }

}  // namespace

int enter_sector_hazards(int sector, int from) {
    if (!db_player_ok(me) || !db_sector_ok(sector)) return 1;
    const int32_t now = plat_now();
    // The arrival's own lock has just brought the view up to date: when nothing
    // there can strike, finding that out needs no lock of its own (under load
    // every lock finds other nodes' changes to read).
    if (nothing_strikes(sector)) {
        if (!still_in(sector)) return 1;
    } else {
        db_lock();
        const bool over = !still_in(sector) || arrival_strikes(sector, now, protected_in(sector));
        db_unlock();
        if (over) return 1;
    }
    const bool prot = protected_in(sector);

    const int r = fighter_cycles(sector, from, prot);
    if (r != cycles_done) return r;
    if (prot) return 0;
    return npc_encounter(sector) ? 1 : 0;
}
