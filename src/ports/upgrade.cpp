// Starport upgrades and construction: anybody may buy a working trading port more
// capacity; where no port works, a trader who controls a planet in the sector may
// build a new one of the class he chooses.
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "ports/ports.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

constexpr int units_digits = 6;
constexpr int64_t unit_cost = 250;
constexpr int32_t capacity_limit = 65000;
constexpr int32_t build_cost = 100000;
constexpr int32_t new_capacity = 1000;
constexpr int32_t new_stock = 500;
constexpr int32_t new_vault = 5000;
constexpr int32_t new_defence = 1000;
constexpr int32_t build_exp = 100;
constexpr int planets_looked_at = 8;
constexpr int8_t stardock_class = 9;

// 1 when the sector holds a port of any class that still stands.
int working_port_at(int32_t sector) {
    const sector_rec& s = db.sectors[sector];
    return s.port_class >= 0 && s.port_class <= stardock_class && !s.port_destroyed;
}

// 1 when one of the sector's planets is owned, and owned by the trader or his corporation.
int controls_planet_in(int32_t sector) {
    int found[planets_looked_at];
    const int n = sector_planets(sector, found, planets_looked_at);
    for (int i = 0; i < n; i++) {
        const int32_t owner = db.planets[found[i]].owner;
        if (owner != 0 && owner_friendly(owner, me)) return 1;
    }
    return 0;
}

void upgrade(int32_t sector) {
    {
        const sector_rec& s = db.sectors[sector];
        t_printf("\n|15Starport upgrade - %s|07\n", field_plain(s.port_name).c_str());
        for (int c = 0; c < ncomm; c++)
            t_printf("|10<%d>|07 %-10s capacity %s\n", c + 1, comm_name[c], commas(s.port_max[c]));
    }
    t_out("Upgrades cost |14250|07 credits per unit of extra capacity.\n|05Upgrade which (1-3)? |07");
    const int k = t_hotkey("123Q\r");
    t_nl();
    if (k < '1' || k > '3') return;
    const int c = k - '1';
    t_out("|05How many units of capacity? |07");
    int64_t units = 0;
    read_num(&units, units_digits);
    if (units <= 0) return;
    const int64_t cost = units * unit_cost;
    if (cost > cur().credits) {
        t_out("|12You can't afford that.|07\n");
        return;
    }

    db_lock();
    player_rec& p = cur();
    sector_rec& s = db.sectors[sector];
    // The port may have been destroyed, or the credits spent, on another node meanwhile.
    const bool ok = p.in_use && p.sector == sector && trading_port_at(sector) && cost <= p.credits &&
                    int64_t{s.port_max[c]} + units <= capacity_limit;
    int level_before = rank_level(p);
    const int32_t exp = static_cast<int32_t>(units / 100 + 1);
    if (ok) {
        p.credits = static_cast<int32_t>(p.credits - cost);
        s.port_max[c] = static_cast<int32_t>(s.port_max[c] + units);
        s.port_stock[c] = sat_add(s.port_stock[c], units / 2);
        adjust_exp(me, exp, 1);
        db_dirty_pl(me);
        db_dirty_sec(sector);
    }
    db_unlock();
    if (!ok) {
        t_out("|12The upgrade could not be done.|07\n");
        return;
    }
    t_out("|11Construction crews get to work.  Upgrade complete.|07\n");
    tell_exp(cur(), exp, level_before);
}

void construct(int32_t sector) {
    const int8_t cls = db.sectors[sector].port_class;
    if (in_fedspace(sector) || cls == 0 || cls == stardock_class) {
        t_out("|12No construction is permitted here.|07\n");
        return;
    }
    t_out("\n|15Starport Construction|07\n");
    if (!controls_planet_in(sector)) {
        t_out("|12The license bureau requires a planet you control in this sector.|07\n");
        return;
    }
    t_out("A new port costs |14100,000|07 credits.  Classes:\n");
    for (int k = 1; k <= 8; k++) t_printf("  |10%d|07 %s%s", k, class_code[k], k % 4 == 0 ? "\n" : "");
    t_out("|05Build which class (1-8)? |07");
    const int key = t_hotkey("12345678Q\r");
    t_nl();
    if (key < '1' || key > '8') return;
    if (cur().credits < build_cost) {
        t_out("|12You can't afford it.|07\n");
        return;
    }

    db_lock();
    player_rec& p = cur();
    sector_rec& s = db.sectors[sector];
    // Somebody may have built here first, or taken the planet, or the credits gone.
    const bool ok = p.in_use && p.sector == sector && p.credits >= build_cost && !working_port_at(sector) &&
                    s.port_class != 0 && s.port_class != stardock_class && controls_planet_in(sector);
    const int level_before = rank_level(p);
    if (ok) {
        p.credits -= build_cost;
        s.port_class = static_cast<int8_t>(key - '0');
        s.port_destroyed = 0;
        gen_name(s.port_name, sizeof s.port_name, 0);
        for (int c = 0; c < ncomm; c++) {
            s.port_max[c] = new_capacity;
            s.port_stock[c] = new_stock;
        }
        s.port_credits = new_vault;
        s.port_fighters = new_defence;
        // The docking log stays: the sector remembers who docked at the old port.
        adjust_exp(me, build_exp, 1);
        news_add("%s built a new starport in sector %d.", field_plain(p.alias).c_str(), sector);
        db_dirty_sec(sector);
        db_dirty_pl(me);
    }
    db_unlock();
    if (!ok) return;
    t_printf("|11%s opens for business!|07\n", field_plain(s.port_name).c_str());
    tell_exp(cur(), build_exp, level_before);
}

}  // namespace

void cmd_port_upgrade_menu() {
    db_refresh();
    if (!db_player_ok(me)) return;
    const int32_t sector = cur().sector;
    if (!db_sector_ok(sector)) return;
    if (trading_port_at(sector))
        upgrade(sector);
    else
        construct(sector);
}
