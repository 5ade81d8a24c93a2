// Overnight on the planets: production, colonist growth, fighters and citadel
// construction, once for every planet at each daily maintenance.
#include <algorithm>
#include <cstring>

#include "db/db.h"
#include "db/sidefiles.h"
#include "planets/planets.h"
#include "rules/kit.h"
#include "rules/rules.h"

namespace {


// A work force after one night: growth toward the class's limit, or a slow
// shrink of a force above it (a tenth of the excess plus one, never below it).
int32_t grown(int32_t w, int32_t cap, int32_t growth) {
    if (w < cap) return clamp32(std::min<int64_t>(w + static_cast<int64_t>(w) * growth / 1000, cap));
    if (w > cap) return clamp32(static_cast<int64_t>(w) - (static_cast<int64_t>(w) - cap) / 10 - 1);
    return w;
}

void one_planet(int idx, const planet_type& cls) {
    planet_rec& p = db.planets[idx];
    for (int k = 0; k < ncomm; k++) {
        const int32_t w = p.colonists[k];
        // A negative force in a damaged record produces nothing rather than eating stock.
        const int64_t made = std::max(w, 0) / cls.col_per[k];
        p.stock[k] = clamp32(std::min<int64_t>(static_cast<int64_t>(p.stock[k]) + made, cls.max_stock[k]));
        p.colonists[k] = grown(w, cls.max_col[k], cls.growth);
    }
    int64_t workers = 0;
    for (int k = 0; k < ncomm; k++) workers += std::max(p.colonists[k], 0);
    p.fighters = clamp32(static_cast<int64_t>(p.fighters) + workers / cls.col_per_ftr);

    if (p.cit_building != 0) {
        const int32_t left = p.cit_days;
        p.cit_days = clamp32(static_cast<int64_t>(left) - 1);
        if (left <= 1) {
            p.citadel = p.cit_building;
            p.cit_building = 0;
            p.cit_days = 0;
            news_add("Construction of a level %d Citadel on %.*s (sector %d) is complete.", p.citadel,
                     static_cast<int>(strnlen(p.name, sizeof p.name)), p.name, p.sector);
        }
    }
    db_dirty_pn(idx);
}

}  // namespace

void planet_daily() {
    if (!db.planets) return;
    for (int i = 0; i < db.hdr.max_planets; i++) {
        const planet_rec& p = db.planets[i];
        if (!p.in_use || p.no_production != 0) continue;
        // A class number a damaged file made up has no table row to grow by.
        const planet_type* cls = ptype_of(p.ptype);
        if (!cls) continue;
        one_planet(i, *cls);
    }
}
