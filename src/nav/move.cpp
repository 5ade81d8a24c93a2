// Moving the trader's ship: one warp, the move command with its autopilot, the
// TransWarp jump and the retreat to the previous sector.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "combat/combat.h"
#include "db/db.h"
#include "db/sidefiles.h"
#include "info/info.h"
#include "live/live.h"
#include "nav/nav.h"
#include "npc/npc.h"
#include "ports/ports.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "sectors/sectors.h"
#include "term/term.h"

namespace {

// Digits a typed sector number may have.
constexpr int sector_digits = 6;
// Fuel Ore a TransWarp jump burns per hop of the route it replaces.
constexpr int32_t twarp_fuel_per_hop = 3;
// Entries of a printed route to one line.

// The trader at the keyboard; the commands check that me names one before use.

// The ship type of a trader; a damaged type number flies as an Escape Pod.


// Reads a sector number of up to six digits into *v; false for an empty line.
// "-" alone reads as 0 and a negative number as it is, for the caller to refuse.
bool ask_sector(int32_t* v) {
    int64_t n = 0;
    if (!read_num(&n, sector_digits)) return false;
    *v = clamp32(n);
    return true;
}

bool has_twarp(const player_rec& p) { return hull_of(p).has_twarp && p.twarp_type != 0; }

// The homing signal of a TransWarp jump: fighters in the target that answer to
// the trader, his corporation or a corporation mate.
bool homing_signal(int32_t sector) {
    const sector_rec& s = db.sectors[sector];
    return s.fighters > 0 && s.fig_owner != owner_nobody && owner_friendly(s.fig_owner, me);
}

// 1 when the normal autopilot stops in the sector: something there the pilot
// should see. Limpets, beacons and a photon disruption alone do not stop it.
bool worth_a_stop(int32_t sector) {
    const sector_rec& s = db.sectors[sector];
    if (s.port_class >= 0) return true;
    int planets[4];
    if (sector_planets(sector, planets, 4) > 0) return true;
    for (int i = 0; i < db.hdr.max_players; i++)
        if (trader_listed(i, sector)) return true;
    for (int i = 0; i < db.hdr.num_npcs; i++)
        if (db.npcs[i].in_use && db.npcs[i].sector == sector) return true;
    return s.fighters > 0 || s.armids > 0 || s.navhaz > 0;
}

// Prints the route, explored sectors plain and the others in brackets; a line
// breaks between entries, never inside a sector number.
void print_route(const int* route, int n) {
    line_fit line;
    char buf[40];
    for (int i = 0; i < n; i++) {
        snprintf(buf, sizeof buf, expl_get(me, route[i]) ? "%s|11%d" : "%s|12(%d)", i > 0 ? " |02> " : "", route[i]);
        fit_add(line, buf);
    }
    t_out(line.text);
}

// The stop prompt of the autopilot: asks until the pilot goes on or stops. Returns
// the mode to go on in, or 0 to end the run here.
int stop_prompt(int mode) {
    for (;;) {
        t_out("\n|05Stop in this sector |14(Y,N,E,I,R,S,D,P,?) |07[N] ? ");
        int key = t_hotkey("YNEIRSDP?\r");
        t_nl();
        switch (key) {
        case 'Y': return 0;
        case 'E': return ap_express;
        case 'I': cmd_info(me); break;
        case 'R': comp_port_report(cur().sector); break;
        case 'S': cmd_lrscan(); break;
        case 'D': show_sector(cur().sector); break;
        case 'P': cmd_port(); break;
        case '?':
            t_out("|10Y|07 stop here  |10N|07 continue  |10E|07 express  |10I|07 info  |10R|07 port report\n"
                  "|10S|07 scan  |10D|07 display  |10P|07 port\n");
            break;
        default: return mode;  // N or Enter
        }
    }
}

// Flies a plotted route: one move_one per hop, stopping where the mode says.
void autopilot(const int* route, int n, int32_t target, int mode) {
    for (int i = 1; i < n; i++) {
        if (move_one(route[i], mode) != 0) {
            show_sector(cur().sector);
            return;
        }
        if (i == n - 1) {
            // A course cut short by the route limit ends at its last sector, which
            // is not the destination.
            if (route[i] == target) t_out("\n|11Arriving at your destination.|07\n");
            show_sector(cur().sector);
            return;
        }
        bool stop = mode == ap_single || (mode == ap_normal && worth_a_stop(route[i]));
        if (!stop) continue;
        show_sector(route[i]);
        mode = stop_prompt(mode);
        if (mode == 0) return;
    }
}

}  // namespace

int move_one(int dest, int mode) {
    if (!db_player_ok(me)) return -1;
    // The checks and the move share one lock hold, which brings the view up to
    // date itself: a look at the files first would only take the lock twice.
    db_lock();
    player_rec& p = cur();
    const int32_t origin = p.sector;
    const int32_t cost = hull_of(p).turns_per_warp;
    const bool lane = warp_exists(origin, dest);
    if (p.dead || !lane || !turns_check(cost)) {
        db_unlock();
        if (!p.dead && !lane) t_printf("|12There is no warp lane from %d to %d.|07\n", origin, dest);
        return -1;
    }
    p.turns -= cost;
    p.prev_sector = origin;
    p.sector = dest;
    p.citadel_rest = 0;
    const bool known = expl_get(me, dest);
    db_dirty_pl(me);
    evt_post(evt_sector, origin, me + 1, "%s warps out of the sector.", field_plain(p.alias).c_str());
    evt_post(evt_sector, dest, me + 1, "%s warps into the sector in the %s.", field_plain(p.alias).c_str(),
             hull_of(p).name);
    note_arrival();
    if (!known) {
        expl_set(me, dest);
        if (p.experience < INT32_MAX) p.experience++;
    }
    npc_tick();
    db_unlock();

    t_printf(mode == ap_manual ? "|07Warping to Sector |11%d|07\n" : "|07Auto Warping to Sector |11%d|07\n", dest);
    if (enter_sector_hazards(dest, origin) != 0) return -1;
    if (mode == ap_manual) show_sector(cur().sector);
    return cur().sector == dest ? 0 : -1;
}

void cmd_move(int target) {
    // No look at the files here: the question and the course need only the
    // trader's own record and the lanes, and every step looks in its own lock
    // hold (which under load saves a lock per move).
    if (!db_player_ok(me)) return;
    if (target == 0) {
        t_printf("|05To which sector? |07[|14%d|07] ", cur().prev_sector);
        target = cur().prev_sector;
        ask_sector(&target);
    }
    const int32_t here = cur().sector;
    if (target <= 0 || target > db.hdr.num_sectors) {
        t_out("|12That sector does not exist.|07\n");
        return;
    }
    if (target == here) {
        t_out("|07You're already there!\n");
        return;
    }
    if (warp_exists(here, target)) {
        move_one(target, ap_manual);
        return;
    }
    if (has_twarp(cur())) {
        t_out("|10Do you want to make this jump with your TransWarp drive? |07");
        if (t_yesno(0)) {
            cmd_twarp(target);
            return;
        }
    }

    std::array<int, route_max> route;
    int n = plot_course(here, target, route.data(), route_max, 1);
    if (n == 0) {
        n = plot_course(here, target, route.data(), route_max, 0);
        if (n == 0) {
            t_out("|12Your computer can find no route to that sector.|07\n");
            return;
        }
        t_out("|12No route avoids your avoided sectors; the avoid list has been cleared.|07\n");
        db_lock();
        for (int32_t& a : cur().avoids) a = 0;
        db_dirty_pl(me);
        db_unlock();
    }

    const int32_t hops = n - 1;
    fit_printf("\n|07The shortest path (|11%d|07 hops, |11%d|07 turns) from sector |14%d|07 to sector |14%d|07 is:\n",
             hops, hops * hull_of(cur()).turns_per_warp, here, target);
    print_route(route.data(), n);
    if (route[n - 1] != target)
        t_printf("\n|14That is as far as your computer can plot; plot again from sector %d.|07", route[n - 1]);

    t_out("|07\n\n|05Engage the Autopilot? |14(Y/N/S=single step/E=express) |07[Y] ");
    int key = t_hotkey("YNSE\r");
    t_nl();
    if (key == 'N') return;
    int mode = key == 'E' ? ap_express : key == 'S' ? ap_single : ap_normal;
    autopilot(route.data(), n, target, mode);
}

void cmd_twarp(int target) {
    db_refresh();
    if (!db_player_ok(me)) return;
    if (!has_twarp(cur())) {
        t_out("|12Your ship has no TransWarp drive.|07\n");
        return;
    }
    if (target == 0) {
        t_out("|05TransWarp to which sector? |07");
        if (!ask_sector(&target)) return;
    }
    const int32_t here = cur().sector;
    if (target <= 0 || target > db.hdr.num_sectors || target == here) {
        t_out("|12Invalid destination.|07\n");
        return;
    }
    std::array<int, route_max> route;
    int n = plot_course(here, target, route.data(), route_max, 0);
    if (n == 0) {
        t_out("|12No route exists.|07\n");
        return;
    }
    if (!homing_signal(target)) {
        t_out("|12The drive needs a homing signal - you have no fighters in that sector.|07\n");
        return;
    }
    // A course longer than the plotter holds needs more Fuel Ore than any hold
    // carries; its real length is unknown, so no fuel figure is offered.
    if (route[n - 1] != target) {
        t_out("|12That jump is beyond the reach of your drive.|07\n");
        return;
    }
    const int32_t need = twarp_fuel_per_hop * (n - 1);
    t_printf("|07The jump will use |14%d|07 units of Fuel Ore. You carry |14%d|07.\n", need, cur().cargo[0]);
    if (cur().cargo[0] < need) {
        t_out("|12Not enough Fuel Ore.|07\n");
        return;
    }
    t_out("|05Engage TransWarp? |07");
    if (!t_yesno(1)) return;
    const int32_t cost = hull_of(cur()).turns_per_warp;
    if (!turns_check(cost)) return;

    db_lock();
    player_rec& p = cur();
    // Fuel and turns may have gone meanwhile, the ship may have been moved, and the
    // fighters that give the homing signal may have been destroyed.
    if (p.cargo[0] < need || p.turns < cost || p.sector != here || p.dead || !has_twarp(p) ||
        !homing_signal(target)) {
        db_unlock();
        return;
    }
    p.cargo[0] -= need;
    p.turns -= cost;
    evt_post(evt_sector, here, me + 1, "%s's ship vanishes in a TransWarp flash.", field_plain(p.alias).c_str());
    p.prev_sector = here;
    p.sector = target;
    db_dirty_pl(me);
    expl_set(me, target);
    evt_post(evt_sector, target, me + 1, "%s TransWarps into the sector!", field_plain(p.alias).c_str());
    note_arrival();
    db_unlock();

    t_out("|11The stars stretch into lines... and snap back.|07\n");
    if (enter_sector_hazards(target, here) == 0) show_sector(cur().sector);
}

void cmd_retreat() {
    db_refresh();
    if (!db_player_ok(me)) return;
    const player_rec& p = cur();
    if (p.prev_sector != 0 && warp_exists(p.sector, p.prev_sector)) {
        move_one(p.prev_sector, ap_manual);
        return;
    }
    t_out("|12You can't retrace your steps from here.|07\n");
}
