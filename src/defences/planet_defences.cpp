// The planets' part in combat: Quasar Cannon fire at arriving ships and the
// interdictor that holds a friendly attacker's target in the sector.
#include "defences/defences.h"

#include <cstdint>
#include <cstring>

#include "db/db.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "ships/ships.h"
#include "term/term.h"

namespace {

// Planets of a sector that can take part: the first ones in table order.
constexpr int planets_looked_at = 16;
// Citadel levels that bring the Quasar Cannon and the interdictor.
constexpr int qcannon_level = 3;
constexpr int interdictor_level = 6;

// The Fuel Ore planet p's cannon fires at trader idx; below 1 when it holds fire.
int32_t cannon_shot(const planet_rec& p, int idx) {
    if (p.citadel < qcannon_level || p.qc_sector == 0 || p.stock[0] <= 0) return 0;
    if (p.owner == owner_nobody || owner_friendly(p.owner, idx)) return 0;
    // A setting above 100 percent (a damaged record) fires the whole stock and
    // never more than the planet holds.
    const int64_t pct = p.qc_sector > 100 ? 100 : p.qc_sector;
    return static_cast<int32_t>(p.stock[0] * pct / 100);
}

// The planets of sector whose cannons may fire at trader idx now (none in a
// photon-disrupted sector); n of them in list.
int cannon_planets(int32_t sector, int idx, int (&list)[planets_looked_at]) {
    if (!db_sector_ok(sector) || !db_player_ok(idx)) return 0;
    if (db.sectors[sector].photon_until > plat_now()) return 0;
    return sector_planets(sector, list, planets_looked_at);
}

}  // namespace

int planet_qcannon_aimed(int32_t sector, int idx) {
    int list[planets_looked_at];
    const int n = cannon_planets(sector, idx, list);
    for (int k = 0; k < n; k++)
        if (cannon_shot(db.planets[list[k]], idx) >= 1) return 1;
    return 0;
}

int planet_qcannon_sector(int32_t sector, int idx) {
    int list[planets_looked_at];
    const int n = cannon_planets(sector, idx, list);
    for (int k = 0; k < n; k++) {
        planet_rec& p = db.planets[list[k]];
        const int32_t shot = cannon_shot(p, idx);
        if (shot < 1) continue;
        p.stock[0] -= shot;
        db_dirty_pn(list[k]);
        if (idx == me)
            t_printf("|12The Quasar Cannon on %.*s fires on you!|07\n", static_cast<int>(strnlen(p.name, sizeof p.name)),
                     p.name);
        if (damage_player(idx, shot, "a Quasar Cannon blast", -1)) return 1;
    }
    return 0;
}

int planet_interdicts(int32_t sector, int idx) {
    if (!db_sector_ok(sector)) return 0;
    int list[planets_looked_at];
    const int n = sector_planets(sector, list, planets_looked_at);
    for (int k = 0; k < n; k++) {
        const planet_rec& p = db.planets[list[k]];
        if (p.citadel >= interdictor_level && p.interdictor && p.owner != owner_nobody && owner_friendly(p.owner, idx))
            return 1;
    }
    return 0;
}
