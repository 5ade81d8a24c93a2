// Integrity check of the trader table.
#include "support/trader_invariants.h"

#include <cstdio>

#include "db/db.h"
#include "rules/rules.h"

// Walks the slots in index order and runs every check on a slot in use, so one trader can give
// several lines.
std::vector<std::string> check_trader_invariants() {
    std::vector<std::string> bad;
    auto fail = [&](int i, const char* what, long long v) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "trader %d: %s (%lld)", i, what, v);
        bad.emplace_back(buf);
    };
    const int32_t n = db.hdr.num_sectors;
    for (int i = 0; i < db.hdr.max_players; i++) {
        const player_rec& p = db.players[i];
        if (!p.in_use) continue;
        if (!ship_of(p.ship_type)) fail(i, "unknown ship type", p.ship_type);
        if (holds_free(p) < 0) fail(i, "cargo beyond the holds", holds_used(p));
        if (p.sector < 1 || p.sector > n) fail(i, "sector outside the universe", p.sector);
        // Unlike the current sector, 0 is accepted here, so a trader may have no previous sector.
        if (p.prev_sector < 0 || p.prev_sector > n) fail(i, "previous sector outside the universe", p.prev_sector);
        if (p.fighters < 0) fail(i, "negative fighters", p.fighters);
        if (p.shields < 0) fail(i, "negative shields", p.shields);
        if (p.credits < 0) fail(i, "negative credits", p.credits);
        if (p.ship_type == 0 && p.holds != ships[0].init_holds) fail(i, "an Escape Pod with other holds", p.holds);
        // Either mismatch gives the same line, which shows only the sector: a dead trader in
        // sector 1 with ship type 3 is reported with the value 1.
        if (p.dead && (p.sector != 1 || p.ship_type != 1)) fail(i, "dead but not refitted at Sol", p.sector);
    }
    return bad;
}
