// Attacks: on traders, on non-player traders and on a sector's hostile fighters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "combat/combat.h"
#include "combat/combat_internal.h"
#include "db/db.h"
#include "db/sidefiles.h"
#include "defences/defences.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

using namespace combat;

namespace {

// Ships the attack list holds; the sector's fighters get one more entry, so a
// crowded sector never hides them.
constexpr int max_ship_targets = 40;
constexpr int max_targets = max_ship_targets + 1;
// A target escapes only from an attack of more than this many times its defence,
// and then on 20 draws in 100.
constexpr int64_t escape_ratio = 3;
constexpr int32_t escape_chance = 20;
// Alignment lost for a failed attack on a good trader.
constexpr int32_t failed_attack_align = -10;

enum class target_kind { trader, npc, fighters };

struct target {
    target_kind kind;
    int idx;  // trader or non-player index; unused for fighters
};


// 1 when the sector holds fighters that are hostile to the current trader.
bool hostile_figs(int32_t sector) {
    const sector_rec& s = db.sectors[sector];
    return s.fighters > 0 && !owner_friendly(s.fig_owner, me);
}

// Fills the attack list in its order: traders, non-player traders, the fighters.
// A cloaked trader shows on one draw in three; corporation mates never do.
int build_targets(int32_t sector, target* list) {
    int n = 0;
    const player_rec& a = cur();
    for (int i = 0; i < db.hdr.max_players && n < max_ship_targets; i++) {
        const player_rec& t = db.players[i];
        if (i == me || !t.in_use || t.sector != sector || t.citadel_rest != 0 || t.dead) continue;
        if (a.corp != 0 && t.corp == a.corp) continue;
        if (t.cloaked && rnd(3) != 0) continue;
        list[n++] = {target_kind::trader, i};
    }
    for (int i = 0; i < db.hdr.num_npcs && n < max_ship_targets; i++)
        if (db.npcs[i].in_use && db.npcs[i].sector == sector) list[n++] = {target_kind::npc, i};
    if (hostile_figs(sector)) list[n++] = {target_kind::fighters, 0};
    return n;
}

// Lists the targets and reads the choice; -1 for an empty answer or a number
// outside the list.
int choose_target(const target* list, int n, int32_t sector) {
    for (int k = 0; k < n; k++) {
        const target& t = list[k];
        if (t.kind == target_kind::npc) {
            const npc_rec& r = db.npcs[t.idx];
            t_printf("|10<%d>|07 %s (%s)\n", k + 1, field_plain(r.name).c_str(), field_plain(r.ship_name).c_str());
        } else if (t.kind == target_kind::trader) {
            const player_rec& p = db.players[t.idx];
            t_printf("|10<%d>|07 %s (%s)\n", k + 1, field_plain(p.alias).c_str(), hull(p.ship_type).name);
        } else {
            t_printf("|10<%d>|07 the %s sector fighters\n", k + 1, commas(db.sectors[sector].fighters));
        }
    }
    t_out("|05Attack which? |07");
    int64_t pick = 0;
    if (!read_num(&pick, 2)) return -1;
    return pick >= 1 && pick <= n ? static_cast<int>(pick) - 1 : -1;
}

// Fighters the attacker loses in a won exchange: what it took to break the
// defence (fighters at their odds and half the shields), never more than he sent.
int32_t victory_loss(int32_t u, int64_t def_figs, int32_t def_odds, int64_t shields, int32_t off) {
    const int64_t broke = (def_figs * def_odds / 10 + shields / 2) * 10 / (off > 0 ? off : 1);
    return broke < u ? clamp32(broke) : u;
}

// A failed attack's strength A first wears down the shields; what is left over
// destroys fighters at the defender's odds.
void absorb(int32_t& shields, int32_t& fighters, int64_t a, int32_t def_odds) {
    const int64_t excess = a - nonneg(shields);
    shields = sub_floor0(shields, a);
    if (excess <= 0) return;
    const int64_t killed = excess * 10 / (def_odds > 0 ? def_odds : 1);
    fighters = sub_floor0(fighters, killed);
}

// Under the lock: the attacker is where he asked from, alive, with a turn and
// fighters. Caps u at the fighters aboard; false when the attack cannot go on.
bool attacker_ready(int32_t sector, int32_t& u) {
    const player_rec& a = cur();
    if (a.sector != sector || a.dead || a.turns < 1 || a.fighters <= 0) return false;
    if (u > a.fighters) u = a.fighters;
    return true;
}

// The target flees along a random lane of the sector, when it has one.
bool flee(player_rec& t, int tidx, int32_t sector) {
    const int w = nwarps(sector);
    if (w <= 0) return false;
    const int32_t to = db.sectors[sector].warps[rnd(w)];
    if (to == 0 || !db_sector_ok(to)) return false;
    t.prev_sector = sector;
    t.sector = to;
    db_dirty_pl(tidx);
    db_dirty_pl(me);
    const std::string alias = field_plain(t.alias);
    const std::string mine = field_plain(cur().alias);
    t_printf("|14%s sees you coming and warps out of the sector!|07\n", alias.c_str());
    evt_post(evt_personal, tidx + 1, me + 1, "%s attacked you in sector %d - you warped out to sector %d!", mine.c_str(),
             sector, to);
    return true;
}

void attack_trader(int tidx, int32_t sector) {
    {
        const player_rec& t = db.players[tidx];
        t_printf("|05Attack %s? |07", field_plain(t.alias).c_str());
        if (!t_yesno(0)) return;
        t_printf("|07%s, in the %s, has |15%s|07 fighters.\n", field_plain(t.alias).c_str(), hull(t.ship_type).name,
                 commas(t.fighters));
    }
    int32_t u = ask_figs();
    if (u <= 0 || !turns_check(1)) return;

    db_lock();
    player_rec& t = db.players[tidx];
    if (!t.in_use || t.dead || t.sector != sector || t.citadel_rest != 0) {
        db_unlock();
        t_out("|12Your target has gone.|07\n");
        return;
    }
    if (!attacker_ready(sector, u)) {
        db_unlock();
        t_out(situation_changed);
        return;
    }
    player_rec& a = cur();
    a.turns--;
    db_dirty_pl(me);
    const int32_t off = hull(a.ship_type).off_odds;
    const int32_t def = hull(t.ship_type).def_odds;
    const int64_t strength_a = strength(u, off);
    const int64_t defence = static_cast<int64_t>(t.fighters) * def / 10 + t.shields;
    const std::string alias = field_plain(t.alias);
    const std::string mine = field_plain(a.alias);

    if (strength_a > escape_ratio * defence && rnd(100) < escape_chance && !planet_interdicts(sector, me) &&
        flee(t, tidx, sector)) {
        db_unlock();
        return;
    }
    if (strength_a > defence) {
        const int32_t loss = victory_loss(u, t.fighters, def, t.shields, off);
        a.fighters -= loss;
        t_printf("|11You destroy %s's defences, losing %s fighters.|07\n", alias.c_str(), commas(loss));
        destroy_player_ship(tidx, me, mine.c_str());
    } else {
        absorb(t.shields, t.fighters, strength_a, def);
        a.fighters -= u;
        fit_printf("|12Your attack fails.  You lost %s fighters; %s has %s left.|07\n", commas(u), alias.c_str(),
                 commas(t.fighters));
        evt_post(evt_personal, tidx + 1, me + 1, "%s attacked you in sector %d!  You have %s fighters left.",
                 mine.c_str(), sector, commas(t.fighters));
        if (t.alignment >= 0) adjust_align(me, failed_attack_align, 0);
    }
    db_dirty_pl(tidx);
    db_dirty_pl(me);
    db_unlock();
}

void attack_npc(int nidx, int32_t sector) {
    {
        const npc_rec& r = db.npcs[nidx];
        t_printf("|05Attack %s? |07", field_plain(r.name).c_str());
        if (!t_yesno(0)) return;
        t_printf("|07%s has |15%s|07 fighters.\n", field_plain(r.name).c_str(), commas(r.fighters));
    }
    int32_t u = ask_figs();
    if (u <= 0 || !turns_check(1)) return;

    db_lock();
    npc_rec& r = db.npcs[nidx];
    if (!r.in_use || r.sector != sector) {
        db_unlock();
        t_out("|12Your target has gone.|07\n");
        return;
    }
    if (!attacker_ready(sector, u)) {
        db_unlock();
        t_out(situation_changed);
        return;
    }
    player_rec& a = cur();
    a.turns--;
    const int32_t off = hull(a.ship_type).off_odds;
    const int32_t def = hull(r.ship_type).def_odds;
    const int64_t strength_a = strength(u, off);
    const int64_t defence = static_cast<int64_t>(r.fighters) * def / 10 + r.shields;
    const std::string name = field_plain(r.name);

    if (strength_a > defence) {
        const int32_t loss = victory_loss(u, r.fighters, def, r.shields, off);
        const int32_t loot = nonneg(r.credits);
        a.fighters -= loss;
        a.credits = sat_add(a.credits, loot);
        fit_printf("|11%s explodes!  You lost %s fighters and salvage %s credits.|07\n", name.c_str(), commas(loss),
                 commas(loot));
        // Raiders and evil traders are fair game; the peaceful are not.
        const bool fair_game = r.kind == npc_ferrengi || r.alignment < 0;
        const int64_t exp = nonneg(r.experience);
        adjust_align(me, clamp32(fair_game ? exp / 100 + 20 : -30 - static_cast<int64_t>(r.alignment) / 20), 0);
        adjust_exp(me, clamp32(exp / 20 + 20), 0);
        news_add("%s destroyed the %s %s.", field_plain(a.alias).c_str(), r.kind == npc_ferrengi ? "Ferrengi" : "alien",
                 name.c_str());
        if (r.kind == npc_ferrengi) {
            // The other Ferrengi remember who did it, each on one draw in two.
            for (int i = 0; i < db.hdr.num_npcs; i++) {
                npc_rec& o = db.npcs[i];
                if (i == nidx || !o.in_use || o.kind != npc_ferrengi) continue;
                if (rnd(2) == 1) {
                    o.grudge = me + 1;
                    db_dirty_npc(i);
                }
            }
        }
        r.in_use = 0;
    } else {
        absorb(r.shields, r.fighters, strength_a, def);
        a.fighters -= u;
        r.grudge = me + 1;
        t_printf("|12Your attack fails.  You lost %s fighters.|07\n", commas(u));
    }
    db_dirty_npc(nidx);
    db_dirty_pl(me);
    db_unlock();
}

}  // namespace

int32_t ask_figs() {
    const int32_t aboard = nonneg(cur().fighters);
    t_printf("|05How many fighters do you wish to use |07(0-%s) [|14%s|07]? ", commas(aboard), commas(aboard));
    int64_t want = 0;
    if (!read_num(&want, 9)) return aboard;
    return want < aboard ? static_cast<int32_t>(want) : aboard;
}

int attack_sector_figs(int32_t sector) {
    if (!db_sector_ok(sector) || !db_player_ok(me)) return 1;
    db_refresh();
    if (!hostile_figs(sector)) return 1;
    t_printf("|07There are |15%s|07 hostile fighters here.\n", commas(db.sectors[sector].fighters));
    int32_t u = ask_figs();
    if (u <= 0) return 0;

    db_lock();
    sector_rec& s = db.sectors[sector];
    player_rec& a = cur();
    if (!hostile_figs(sector)) {
        db_unlock();
        return 1;
    }
    if (a.sector != sector || a.dead || a.fighters <= 0) {
        db_unlock();
        t_out(situation_changed);
        return 0;
    }
    if (u > a.fighters) u = a.fighters;
    const int32_t off = hull(a.ship_type).off_odds;
    const int64_t defence = disrupted(s, plat_now()) ? 0 : s.fighters;
    const int64_t strength_a = strength(u, off);
    int result;

    if (strength_a > defence) {
        const int64_t broke = defence * 10 / (off > 0 ? off : 1);
        const int32_t loss = broke < u ? static_cast<int32_t>(broke) : u;
        const int32_t had = s.fighters;
        a.fighters -= loss;
        t_printf("|11You destroy all %s fighters, losing %s of your own.|07\n", commas(had), commas(loss));
        if (attacker_of(s.fig_owner) >= 0)
            evt_post(evt_personal, s.fig_owner, me + 1, "%s destroyed your fighters in sector %d!",
                     field_plain(a.alias).c_str(), sector);
        adjust_exp(me, had / 100 + 1, 0);
        s.fighters = 0;
        s.fig_owner = owner_nobody;
        s.toll_credits = 0;
        result = 1;
    } else {
        s.fighters = clamp32(s.fighters - strength_a);
        if (s.fighters <= 0) {
            s.fighters = 0;
            s.fig_owner = owner_nobody;
        }
        a.fighters -= u;
        t_printf("|12Your fighters are destroyed.  %s hostile fighters remain.|07\n", commas(s.fighters));
        result = s.fighters == 0 ? 1 : 0;
    }
    db_dirty_sec(sector);
    db_dirty_pl(me);
    db_unlock();
    return result;
}

void cmd_attack() {
    db_refresh();
    const int32_t sector = cur().sector;
    if (cur().fighters <= 0) {
        t_out("|12You have no fighters to attack with.|07\n");
        return;
    }
    if (in_fedspace(sector)) {
        t_out("|12Combat is forbidden in Federation space.|07\n");
        return;
    }
    if (!db_sector_ok(sector)) return;
    target list[max_targets];
    const int n = build_targets(sector, list);
    if (n == 0) {
        t_out("|07There is nothing here to attack.\n");
        return;
    }
    const int pick = n == 1 ? 0 : choose_target(list, n, sector);
    if (pick < 0) return;
    switch (list[pick].kind) {
    case target_kind::fighters: attack_sector_figs(sector); break;
    case target_kind::trader: attack_trader(list[pick].idx, sector); break;
    case target_kind::npc: attack_npc(list[pick].idx, sector); break;
    }
}
