// Damage to a trader's ship and everything that follows its destruction.
#include "ships/ships.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "live/live.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

// Damage a Corbomite level deals to whoever destroyed the ship that carried it.
constexpr int64_t corbomite_damage_per_level = 30;
// Neighbour draws an Escape Pod gets before it gives up and stays.
constexpr int pod_draws = 10;

// Local date (yyyymmdd) of a Unix second.
int32_t date_of(int32_t t) {
    int y = 0, m = 0, d = 0;
    plat_localtime(t, &y, &m, &d, nullptr, nullptr, nullptr);
    return y * 10000 + m * 100 + d;
}

// The attacker's share of the wreck: kills, half the credits, alignment and
// experience by who the victim was, and the Federation's bounty.
void reward(int attacker, player_rec& v) {
    player_rec& a = db.players[attacker];
    const int quiet = attacker == me ? 0 : 1;
    const int32_t half = v.credits > 0 ? v.credits / 2 : 0;
    a.kills = sat_add(a.kills, 1);
    a.credits = sat_add(a.credits, half);

    // Killing the good costs more the better they were; killing the evil pays.
    const int64_t al = v.alignment;
    adjust_align(attacker, clamp32(al >= 0 ? -50 - al / 10 : (-al) / 10 + 25), quiet);
    const int64_t exp = static_cast<int64_t>(nonneg(v.experience)) / 20 +
                        10 * static_cast<int64_t>(rank_level(v)) + 10;
    adjust_exp(attacker, clamp32(exp), quiet);

    if (v.bounty > 0) {
        a.credits = sat_add(a.credits, v.bounty);
        char text[160];
        snprintf(text, sizeof text, "The Federation paid you a reward of %s credits for %s.", commas(v.bounty),
                 field_plain(v.alias).c_str());
        mail_send(attacker, "Federal Space Police", text, 1);
        if (attacker == me) t_printf("|11%s\n|07", text);
        v.bounty = 0;
    }
    db_dirty_pl(attacker);
    if (attacker == me && v.credits >= 2) t_printf("|11You salvage %s credits from the wreckage.|07\n", commas(half));
}

// Everything aboard goes with the ship; bank, experience, alignment, corporation,
// the psychic probe, the commission and the cloak stay with the trader.
void strip(player_rec& v) {
    v.lr_scanner = 0;
    v.planet_scanner = 0;
    v.twarp_type = 0;
    v.limpet_owner = 0;
    v.citadel_rest = 0;
    // The ten carried devices lie together from armids to photons.
    std::memset(&v.armids, 0, offsetof(player_rec, photons) + sizeof v.photons - offsetof(player_rec, armids));
    v.cargo[0] = v.cargo[1] = v.cargo[2] = 0;
    v.colonists = 0;
    v.fighters = 0;
    v.shields = 0;
    v.credits = 0;
}

// The pod drifts to a random neighbour: up to ten picks of one of the six warp
// slots; a sector of empty (or damaged) slots keeps it where it is.
void launch_pod(player_rec& v) {
    v.ship_type = 0;
    v.holds = ships[0].init_holds;
    str_ncpy(v.ship_name, "Escape Pod", sizeof v.ship_name);
    if (!db_sector_ok(v.sector)) return;
    const sector_rec& here = db.sectors[v.sector];
    for (int k = 0; k < pod_draws; k++) {
        const int32_t to = here.warps[rnd(6)];
        if (to != 0 && db_sector_ok(to)) {
            v.prev_sector = v.sector;
            v.sector = to;
            return;
        }
    }
}

// Death of a trader whose pod was destroyed: he may play again tomorrow, at Sol,
// in a Merchant Cruiser with the starting holds and fighters. The ship keeps its
// name.
void kill(player_rec& v) {
    v.dead = 1;
    v.dead_until_day = date_of(plat_now() + 86400);
    v.ship_type = 1;
    v.holds = db.hdr.start_holds;
    v.fighters = db.hdr.start_fighters;
    v.credits = 0;
    v.sector = 1;
    v.prev_sector = 1;
    v.turns = 0;
}

}  // namespace

int damage_player(int victim, int32_t amount, const char* cause, int attacker) {
    if (amount <= 0 || !db_player_ok(victim)) return 0;
    lock_scope hold;  // one hold for the records, mails, news and events of a destruction
    player_rec& v = db.players[victim];
    const bool here = victim == me;

    if (v.shields >= amount) {
        v.shields -= amount;
        db_dirty_pl(victim);
        if (here) t_printf("|12Your shields absorb %s points of damage.|07\n", commas(amount));
        return 0;
    }
    const int64_t rest = static_cast<int64_t>(amount) - (nonneg(v.shields));
    if (v.shields != 0 && here) t_out("|12Your shields collapse!|07\n");
    v.shields = 0;
    if (v.fighters >= rest) {
        v.fighters = clamp32(v.fighters - rest);
        db_dirty_pl(victim);
        if (here) t_printf("|12You lose %s fighters.|07\n", commas(rest));
        return 0;
    }
    v.fighters = 0;
    db_dirty_pl(victim);
    if (v.atomic_dets > 0 && here) t_out("|12Your Atomic Detonators go critical!|07\n");
    destroy_player_ship(victim, attacker, cause);
    return 1;
}

void destroy_player_ship(int victim, int attacker, const char* cause) {
    if (!db_player_ok(victim)) return;
    if (!cause) cause = "";
    lock_scope hold;  // one hold for the records, mails, news and events of a destruction
    player_rec& v = db.players[victim];
    const int32_t corbomite = v.corbomite;
    const bool by_trader = attacker != victim && db_player_ok(attacker) && db.players[attacker].in_use;

    if (by_trader) reward(attacker, v);
    v.times_blown_up = sat_add(v.times_blown_up, 1);
    strip(v);

    const std::string alias = field_plain(v.alias);
    if (v.ship_type != 0) {
        launch_pod(v);
        if (victim == me) {
            t_printf("\n|12*** Your ship has been destroyed by %s! ***\n", cause);
            t_printf("|11You escape in your Escape Pod to sector %d.|07\n", v.sector);
        }
        news_add("%s's ship was destroyed by %s.", alias.c_str(), cause);
    } else {
        kill(v);
        if (victim == me) {
            t_out("\n|12Your escape pod is destroyed.  You drift into darkness...\n"
                  "Your spirit will need until tomorrow to find its way back to Sol.|07\n");
            quitting = 1;
        }
        news_add("%s was killed by %s.", alias.c_str(), cause);
    }
    db_dirty_pl(victim);
    if (victim == me) note_arrival();  // told above where he is now

    if (victim != me) evt_post(evt_personal, victim + 1, player_owner_code(me), "Your ship was destroyed by %s!", cause);

    // The blast has no attacker: a ship it destroys earns nobody a reward.
    if (by_trader && corbomite > 0) {
        if (attacker == me) t_out("|12The wreck's Corbomite device detonates!|07\n");
        damage_player(attacker, clamp32(corbomite_damage_per_level * corbomite), "a Corbomite blast", -1);
    }
}
