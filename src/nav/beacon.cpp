// Marker beacons: a message a trader leaves floating in a sector for everybody
// who passes through.
#include <cstdint>

#include "db/db.h"
#include "live/live.h"
#include "nav/nav.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

// Longest beacon message: the sector's field less its NUL.
constexpr int beacon_chars = sizeof(sector_rec::beacon) - 1;
// The Federation keeps Terra's sector clear of beacons.
constexpr int32_t terra_sector = 1;

}  // namespace

void cmd_beacon() {
    db_refresh();
    if (!db_player_ok(me)) return;
    if (cur().beacons < 1) {
        t_out("|12You don't have any Marker Beacons.|07\n");
        return;
    }
    const int32_t here = cur().sector;
    if (here == terra_sector) {
        t_out("|12The Federation forbids beacons around Terra.|07\n");
        return;
    }
    t_out("|05What message do you want on the beacon? (41 chars)\n|07: ");
    char text[beacon_chars + 1] = {};
    // Everybody passing through reads it: nothing in it may drive his terminal.
    t_getstr(text, beacon_chars, t_in_no_global);
    if (str_plain(text) == 0 || !live_may_send(live_chat)) return;

    db_lock();
    player_rec& p = cur();
    if (p.beacons < 1 || p.dead || p.sector != here) {
        db_unlock();
        t_out(situation_changed);
        return;
    }
    p.beacons--;
    sector_rec& s = db.sectors[here];
    // Two beacons in one sector wreck each other.
    const bool collided = field_len(s.beacon) > 0;
    if (collided)
        str_ncpy(s.beacon, "", sizeof s.beacon);
    else
        str_ncpy(s.beacon, text, sizeof s.beacon);
    db_dirty_pl(me);
    db_dirty_sec(here);
    db_unlock();
    t_out(collided ? "|12Your beacon collides with the one already here - both are destroyed!|07\n"
                   : "|11Beacon launched.|07\n");
}
