// Records laid by hand into the game open in `db` (see game_records.h).
#include "support/game_records.h"

#include <string>

#include "db/db.h"
#include "platform/platform.h"
#include "term/term.h"

// Each helper overwrites one slot with an empty record, sets the few fields that put it in use,
// and returns a reference into the table itself. What a test sets through that reference therefore
// lands straight in the game in memory, and a second call for the same slot wipes it. None of the
// helpers checks the index or marks the record as changed; mark_all_dirty does the marking for the
// whole game.
player_rec& fresh_trader(int idx, const char* alias) {
    player_rec& p = db.players[idx];
    p = player_rec{};
    p.in_use = 1;
    str_ncpy(p.alias, alias, sizeof p.alias);
    p.ship_type = 1;
    return p;
}

player_rec& door_ready_trader(int idx, const char* alias, int32_t sector) {
    player_rec& p = fresh_trader(idx, alias);
    str_ncpy(p.bbs_name, (std::string(alias) + " Caller").c_str(), sizeof p.bbs_name);
    str_ncpy(p.ship_name, "Comet", sizeof p.ship_name);
    p.holds = 20;
    p.sector = sector;
    p.prev_sector = sector;
    p.turns = 250;
    p.turns_day = plat_today();
    p.fedcomm_on = 1;
    p.last_login = plat_now();
    return p;
}

corp_rec& fresh_corp(int32_t n, const char* name) {
    corp_rec& c = db.corps[n];
    c = corp_rec{};
    c.in_use = 1;
    str_ncpy(c.name, name, sizeof c.name);
    return c;
}

planet_rec& fresh_planet(int idx, int32_t sector) {
    planet_rec& p = db.planets[idx];
    p = planet_rec{};
    p.in_use = 1;
    p.sector = sector;
    return p;
}

npc_rec& fresh_npc(int idx, uint8_t kind, const char* name, int32_t sector) {
    npc_rec& n = db.npcs[idx];
    n = npc_rec{};
    n.in_use = 1;
    n.kind = kind;
    str_ncpy(n.name, name, sizeof n.name);
    n.sector = sector;
    return n;
}

void mark_all_dirty() {
    // Sectors and corporations run up to and including their count, the other tables stop one
    // short: 100 sectors give 101 marked records, 0 to 100.
    for (int32_t s = 0; s <= db.hdr.num_sectors; s++) db_dirty_sec(s);
    for (int32_t i = 0; i < db.hdr.max_players; i++) db_dirty_pl(i);
    for (int32_t i = 0; i < db.hdr.max_planets; i++) db_dirty_pn(i);
    for (int32_t i = 0; i <= db.hdr.max_corps; i++) db_dirty_co(i);
    for (int32_t i = 0; i < db.hdr.num_npcs; i++) db_dirty_npc(i);
    db_dirty_hdr();
}
