// The invasion of a defended hostile world before landing: the scan, the fighters
// sent in, the atmospheric Quasar Cannon and one exchange with the defenders.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "planets/planets.h"
#include "planets/planets_internal.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "ships/ships.h"
#include "term/term.h"

namespace {

constexpr int qcannon_level = 3;
constexpr int fortified_level = 2;  // defenders a fifth stronger
constexpr int shielded_level = 5;   // planetary shields join the defence
// Digits of the fighters sent in.
constexpr int fighter_digits = 9;
// Alignment a good owner's world costs its invader.
constexpr int32_t overrun_align = -25;

}  // namespace

int32_t qcannon_shot(int32_t ore, int32_t pct) {
    const int64_t p = std::clamp<int64_t>(pct, 0, 100);
    return static_cast<int32_t>(static_cast<int64_t>(nonneg(ore)) * p / 100);
}

int32_t invade_attack(int32_t u, int32_t off_odds, int32_t pct) {
    const int64_t base = static_cast<int64_t>(nonneg(u)) * nonneg(off_odds) / 10;
    return clamp32(base * pct / 100);
}

int32_t invade_defence(int citadel, int32_t fighters, int32_t shields) {
    int64_t d = nonneg(fighters);
    if (citadel >= shielded_level) d += 10 * static_cast<int64_t>(nonneg(shields));
    if (citadel >= fortified_level) d = d * 12 / 10;
    return clamp32(d);
}

int invade(int idx) {
    db_refresh();
    if (!planet_sound(idx)) return 0;
    // The world as it was before the questions, to tell it from a reused slot after.
    planet_visit now = visit_of(idx);
    {
        const planet_rec& w = db.planets[idx];
        if (cur().planet_scanner) {
            fit_printf("|11Planet scan: |07%s fighters, citadel level %d, shields %s.\n", commas(w.fighters), w.citadel,
                     commas(w.shields));
            t_out("|05Continue the landing? |07");
            if (!t_yesno(1)) return 0;
        } else {
            t_out("|12Planetary defences engage you!|07\n");
        }
    }
    t_printf("|05How many fighters do you send in? |07[|14%s|07] ", commas(cur().fighters));
    int64_t want = 0;
    if (!read_num(&want, fighter_digits)) want = cur().fighters;
    if (want <= 0) return 0;

    enum { gone, open, won, beaten, lost_ship } outcome = gone;
    int32_t lost = 0;
    int32_t owner = owner_nobody;
    gains g;
    const std::string name = planet_name(idx);
    {
        lock_scope lock;
        planet_rec& w = db.planets[idx];
        player_rec& p = cur();
        if (visit_check(now) == visit_gone) {
            outcome = gone;
        } else if (w.owner == owner_nobody || owner_friendly(w.owner, me) || w.fighters <= 0) {
            // Someone else broke the defences (or the world changed hands) meanwhile.
            outcome = open;
        } else {
            int32_t u = clamp32(std::min<int64_t>(want, nonneg(p.fighters)));
            bool dead = false;
            const bool disrupted = db_sector_ok(w.sector) && db.sectors[w.sector].photon_until > plat_now();
            if (w.citadel >= qcannon_level && w.qc_atmos > 0 && w.stock[0] > 0 && !disrupted) {
                const int32_t shot = qcannon_shot(w.stock[0], w.qc_atmos);
                w.stock[0] -= shot;
                db_dirty_pn(idx);
                // The blast and its damage are one event; the damage lines follow at once.
                t_out("|12The Quasar Cannon fires into the atmosphere!|07\n");
                dead = damage_player(me, clamp32(2 * static_cast<int64_t>(shot)), "a Quasar Cannon", -1) != 0;
                u = std::min(u, nonneg(cur().fighters));
            }
            if (dead) {
                outcome = lost_ship;
            } else {
                const int32_t off = std::max(hull_of(p).off_odds, 1);
                const int32_t a = invade_attack(u, off, rnd_range(90, 110));
                const int32_t d = invade_defence(w.citadel, w.fighters, w.shields);
                if (a > d) {
                    outcome = won;
                    lost = clamp32(std::min<int64_t>(u, static_cast<int64_t>(d) * 10 / off));
                    p.fighters = sub_floor0(p.fighters, lost);
                    w.fighters = 0;
                    w.shields = 0;
                    g.add_exp(d / 50 + 10);
                    owner = w.owner;
                    if (owner >= 1 && owner <= owner_player_max && db.players[owner - 1].alignment >= 0)
                        g.add_align(overrun_align);
                } else {
                    outcome = beaten;
                    lost = u;
                    p.fighters = sub_floor0(p.fighters, u);
                    w.fighters = sub_floor0(w.fighters, a);
                }
                db_dirty_pn(idx);
                db_dirty_pl(me);
            }
        }
    }

    switch (outcome) {
    case gone: t_out("|12The planet is no longer there.|07\n"); return 0;
    case open: return 1;
    case lost_ship: return 0;
    case beaten:
        t_printf("|12Your fighters are beaten back.  You lost %s fighters.|07\n", commas(lost));
        return 0;
    case won: break;
    }
    t_printf("|11The planet's defences are destroyed!  You lost %s fighters.|07\n", commas(lost));
    g.tell();
    // Only a trader who owns the world hears of it: live when he is online, by
    // mail when he is not, so the news waits for him.
    if (owner >= 1 && owner <= owner_player_max) {
        const std::string alias = field_str(cur().alias);
        // The notice is shown as it stands: no colour or control codes from the name.
        char raw[sizeof planet_rec::name];
        str_ncpy(raw, field_str(db.planets[idx].name).c_str(), sizeof raw);
        str_plain(raw);
        if (player_online(owner - 1))
            evt_post(evt_personal, owner, me + 1, "%s has overrun the defences of your planet %s!", alias.c_str(), raw);
        else {
            char text[160];
            snprintf(text, sizeof text, "%s has overrun the defences of your planet %s!", alias.c_str(), raw);
            mail_send(owner - 1, "Planetary defence", text, 1);
        }
    }
    return 1;
}
