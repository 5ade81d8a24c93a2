// The long range scan: the density of the sectors next to the trader's, or with
// a holographic scanner their full sector screens.
#include <cstdint>

#include "db/db.h"
#include "db/sidefiles.h"
#include "nav/nav.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

// What each thing in a sector weighs on the density scanner.
constexpr int64_t weight_special_port = 500;  // Class 0 port or the StarDock
constexpr int64_t weight_trading_port = 100;  // a trading port still standing
constexpr int64_t weight_planet = 500;
constexpr int64_t weight_ship = 40;  // trader or non-player ship
constexpr int64_t weight_fighter = 5;
constexpr int64_t weight_armid = 10;
constexpr int64_t weight_navhaz = 2;
constexpr int64_t weight_beacon = 1;
// Planets a density scan counts in one sector: the most a sector can hold.
constexpr int planets_counted = 16;

constexpr int32_t scanner_none = 0;
constexpr int32_t scanner_holo = 2;

int64_t port_weight(const sector_rec& s) {
    if (s.port_class == 0 || s.port_class == 9) return weight_special_port;
    if (s.port_class >= 1 && s.port_class <= 8 && !s.port_destroyed) return weight_trading_port;
    return 0;
}

void density_scan() {
    const int32_t here = cur().sector;
    t_out("\n|11                          Relative Density Scan\n"
          "|02-----------------------------------------------------------------------------|07\n");
    for (int32_t w : db.sectors[here].warps) {
        if (w <= 0 || w > db.hdr.num_sectors) continue;
        const bool known = expl_get(me, w);
        t_printf("|05Sector |14%s%5d%s  |02==>  |15%6lld  |05Warps : |14%d    |05NavHaz : |14%3d%%    |05Anom : "
                 "|14%s|07\n",
                 known ? "" : "(", w, known ? " " : ")", static_cast<long long>(scan_density(w)), nwarps(w),
                 db.sectors[w].navhaz, scan_anomaly(w) ? "Yes" : "No");
    }
}

// Costs one turn, taken before anything is shown.
void holo_scan() {
    if (!turns_check(1)) return;
    db_lock();
    player_rec& p = cur();
    // Another node may have spent the last turn meanwhile.
    if (p.turns < 1) {
        db_unlock();
        t_out(situation_changed);
        return;
    }
    p.turns--;
    db_dirty_pl(me);
    db_unlock();
    t_out("|11Holographic scan...|07\n");
    // A copy: each sector screen refreshes the tables, which may reload them.
    const sector_rec lanes = db.sectors[cur().sector];
    for (int32_t w : lanes.warps)
        if (w != 0) show_sector(w);
}

}  // namespace

int64_t scan_density(int32_t w) {
    if (w < 1 || w > db.hdr.num_sectors) return 0;
    const sector_rec& s = db.sectors[w];
    int64_t d = port_weight(s);
    int planets[planets_counted];
    d += weight_planet * sector_planets(w, planets, planets_counted);
    for (int i = 0; i < db.hdr.max_players; i++) {
        const player_rec& p = db.players[i];
        if (p.in_use && p.sector == w && p.citadel_rest == 0) d += weight_ship;
    }
    for (int i = 0; i < db.hdr.num_npcs; i++)
        if (db.npcs[i].in_use && db.npcs[i].sector == w) d += weight_ship;
    d += weight_fighter * nonneg(s.fighters) + weight_armid * nonneg(s.armids) + weight_navhaz * nonneg(s.navhaz);
    if (field_len(s.beacon) > 0) d += weight_beacon;
    return d;
}

int scan_anomaly(int32_t w) {
    if (w < 1 || w > db.hdr.num_sectors) return 0;
    if (db.sectors[w].limpets > 0) return 1;
    for (int i = 0; i < db.hdr.max_players; i++) {
        const player_rec& p = db.players[i];
        if (p.in_use && p.sector == w && p.cloaked) return 1;
    }
    return 0;
}

void cmd_lrscan() {
    db_refresh();
    if (!db_player_ok(me)) return;
    const int32_t scanner = cur().lr_scanner;
    if (scanner == scanner_none) {
        t_out("|12You don't have a long range scanner.|07\n");
        return;
    }
    if (scanner == scanner_holo) {
        t_out("|05Select (H)olo-scan or (D)ensity scan or (Q)uit? |07[D] ");
        const int key = t_hotkey("HDQ\r");
        t_nl();
        if (key == 'Q') return;
        if (key == 'H') {
            holo_scan();
            return;
        }
    }
    density_scan();
}
