// Creating non-player traders and topping their numbers up to the configuration.
#include <algorithm>
#include <string>

#include "db/db.h"
#include "npc/npc.h"
#include "rules/rules.h"
#include "setup/config.h"
#include "term/term.h"

namespace {

// Copies a composed name into a fixed field, cut to the field's size.
void fit(char* field, size_t size, const std::string& text) {
    str_ncpy(field, text.c_str(), static_cast<int>(size));
}

}  // namespace

void npc_spawn(int idx, int kind) {
    if (!db_npc_ok(idx)) return;
    const bool ferrengi = kind == npc_ferrengi;
    npc_rec& r = db.npcs[idx];
    r = npc_rec{};
    r.in_use = 1;
    r.kind = ferrengi ? npc_ferrengi : npc_alien;

    // The order of the draws below is part of what a seed reproduces.
    char base[24];
    gen_name(base, sizeof base, 2);
    fit(r.name, sizeof r.name, std::string(base) + (ferrengi ? " of the Ferrengi" : " the Trader"));
    r.ship_type = ferrengi ? ferrengi_ships[rnd(5)] : alien_ships[rnd(5)];
    const ship_type& ship = ships[r.ship_type];
    fit(r.ship_name, sizeof r.ship_name, (ferrengi ? "Ferrengi " : "Alien ") + std::string(ship.name));

    const int32_t n = db.hdr.num_sectors;
    int64_t fighters;
    if (ferrengi) {
        r.sector = db.hdr.ferrengi_home != 0 ? db.hdr.ferrengi_home : rnd_range(11, n);
        // Ferrengi grow stronger as the game ages: 40 more fighters per day run.
        fighters = rnd_range(200, 1500) + 40LL * db.hdr.days_run;
        r.shields = rnd_range(50, 400);
        r.credits = rnd_range(1, 20) * 1000;
        r.experience = rnd_range(500, 5000);
        r.alignment = -rnd_range(200, 2000);
    } else {
        r.sector = rnd_range(11, n);
        fighters = rnd_range(100, 1200);
        r.shields = rnd_range(50, 600);
        r.credits = rnd_range(5, 50) * 1000;
        r.experience = rnd_range(100, 4000);
        int32_t s = rnd(3);  // one alien in three is evil
        int32_t v = rnd_range(100, 1500);
        r.alignment = s != 0 ? v : -v;
    }
    r.fighters = static_cast<int32_t>(std::clamp<int64_t>(fighters, 0, ship.max_fighters));
    r.grudge = 0;
}

void npc_spawn_all() {
    const int32_t slots = db.npcs ? db.hdr.num_npcs : 0;
    int32_t ferrengi = 0, aliens = 0;
    for (int32_t i = 0; i < slots; i++) {
        if (!db.npcs[i].in_use) continue;
        if (db.npcs[i].kind == npc_ferrengi)
            ferrengi++;
        else
            aliens++;
    }
    for (int32_t i = 0; i < slots && (ferrengi < cfg.ferrengi || aliens < cfg.aliens); i++) {
        if (db.npcs[i].in_use) continue;
        if (ferrengi < cfg.ferrengi) {
            npc_spawn(i, npc_ferrengi);
            ferrengi++;
        } else {
            npc_spawn(i, npc_alien);
            aliens++;
        }
        db_dirty_npc(i);
    }
}
