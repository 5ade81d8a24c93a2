// NavPoints: sectors the nav unit flies to on one key. Terra and the StarDock
// are fixed; the trader keeps four of his own.
#include <cstdint>

#include "db/db.h"
#include "db/sidefiles.h"
#include "nav/nav.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

// The fixed points, and the first of the trader's own.
constexpr int32_t terra_sector = 1;
constexpr int first_own_point = 3;
constexpr int own_points = static_cast<int>(sizeof(player_rec::navpoints) / sizeof(int32_t));
// Digits a sector number typed for a NavPoint may have.
constexpr int sector_digits = 6;

void list_points() {
    const player_rec& p = cur();
    t_out("\n|15NavPoints|07\n|10<1>|07 Sector 1 (Terra)\n");
    if (db.hdr.show_stardock)
        t_printf("|10<2>|07 Sector %d (StarDock)\n", db.hdr.stardock_sector);
    else
        t_out("|10<2>|07 StarDock (location classified)\n");
    for (int k = 0; k < own_points; k++)
        t_printf("|10<%d>|07 %s\n", k + first_own_point, p.navpoints[k] ? commas(p.navpoints[k]) : "(not set)");
}

void set_point() {
    t_out("|05Set which point (3-6)? |07");
    const int key = t_hotkey("3456\r");
    t_nl();
    if (key == '\r') return;
    t_out("|05Sector number (0 to clear)? |07");
    int64_t n = 0;
    if (!read_num(&n, sector_digits) || n < 0 || n > db.hdr.num_sectors) return;
    db_lock();
    cur().navpoints[key - '0' - first_own_point] = static_cast<int32_t>(n);
    db_dirty_pl(me);
    db_unlock();
}

void go_to_point() {
    t_out("|05Go to which NavPoint? |07");
    const int key = t_hotkey("123456\r");
    t_nl();
    if (key == '\r') return;
    int32_t target = 0;
    if (key == '1') {
        target = terra_sector;
    } else if (key == '2') {
        target = db.hdr.stardock_sector;
        if (!db.hdr.show_stardock && !expl_get(me, target)) {
            t_out("|12Your nav unit has no data on the StarDock yet.|07\n");
            return;
        }
    } else {
        target = cur().navpoints[key - '0' - first_own_point];
    }
    if (target != 0) cmd_move(target);
}

}  // namespace

void cmd_navpoints(int set) {
    db_refresh();
    if (!db_player_ok(me)) return;
    list_points();
    if (set)
        set_point();
    else
        go_to_point();
}
