// Devices that act on other sectors without the ship going there: the Photon
// Missile that knocks a neighbour's defences offline, the Mine Disrupter that
// clears a neighbour's mines, and the Ether Probe that charts a course.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "combat/combat.h"
#include "combat/combat_internal.h"
#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "sectors/sectors.h"
#include "term/term.h"

using namespace combat;

namespace {

// Digits a sector number typed for a device may have.
constexpr int sector_digits = 6;
// Below these counts a disrupter clears the whole field; above, one draw's worth.
constexpr int32_t armids_all_below = 100;
constexpr int32_t armids_min = 50, armids_max = 150;
constexpr int32_t limpets_all_below = 20;
constexpr int32_t limpets_min = 10, limpets_max = 40;

// Asks for the neighbouring sector a device goes into. 0 when the command ends:
// an empty answer or 0 (silently), or a sector that is no neighbour (after saying so).
int32_t ask_adjacent(const char* action) {
    t_printf("|05%s into which adjacent sector? |07", action);
    int64_t n = 0;
    if (!read_num(&n, sector_digits) || n == 0) return 0;
    const int32_t target = clamp32(n);
    if (!warp_exists(cur().sector, target)) {
        t_out("|12That sector is not adjacent.|07\n");
        return 0;
    }
    return target;
}

// The device is still aboard and the target still next door: what the change
// under the lock depends on.
bool still_in_reach(int32_t count, int32_t from, int32_t target) {
    const player_rec& p = cur();
    return count > 0 && !p.dead && p.sector == from && warp_exists(from, target);
}

// What a disrupter clears of a field of n mines.
int32_t mines_cleared(int32_t n, int32_t all_below, int32_t lo, int32_t hi) {
    if (n <= 0) return 0;
    if (n < all_below) return n;
    return std::min(n, rnd_range(lo, hi));
}

// The probe's note on a sector's port: trading ports that still stand with their
// buy/sell letters, Class 0 ports and the StarDock by name.
// A port's name may have been given by a trader: nothing in it drives a terminal.
void probe_port_note(const sector_rec& s) {
    const std::string name = field_plain(s.port_name);
    if (s.port_class >= 1 && s.port_class <= 8 && !s.port_destroyed)
        t_printf(" - port %s (%s)", name.c_str(), port_code(s.port_class));
    else if (s.port_class == 0 || s.port_class == 9)
        t_printf(" - %s", name.c_str());
}

}  // namespace

void cmd_photon() {
    db_refresh();
    if (!db_player_ok(me)) return;
    if (cur().photons < 1) {
        t_out("|12You have no Photon Missiles.|07\n");
        return;
    }
    const int32_t from = cur().sector;
    const int32_t target = ask_adjacent("Fire the Photon Missile");
    if (target == 0) return;
    if (in_fedspace(target)) {
        t_out("|12The Federation would not take kindly to that.|07\n");
        return;
    }

    db_lock();
    player_rec& p = cur();
    if (!still_in_reach(p.photons, from, target)) {
        db_unlock();
        t_out(situation_changed);
        return;
    }
    const int32_t secs = db.hdr.photon_seconds;
    p.photons--;
    // A second missile restarts the disruption from now rather than adding to it.
    db.sectors[target].photon_until = clamp32(static_cast<int64_t>(plat_now()) + secs);
    db_dirty_pl(me);
    db_dirty_sec(target);
    evt_post(evt_sector, target, me + 1, "A Photon Missile detonates in the sector!  Systems are offline!");
    db_unlock();
    // Two lines: one would run past 80 columns.
    t_printf("|11The missile detonates in sector %d.\nDefences there are down for %d seconds - move fast!|07\n",
             target, secs);
}

void cmd_disruptor() {
    db_refresh();
    if (!db_player_ok(me)) return;
    if (cur().disrupters < 1) {
        t_out("|12You have no Mine Disrupters.|07\n");
        return;
    }
    const int32_t from = cur().sector;
    const int32_t target = ask_adjacent("Launch the Mine Disrupter");
    if (target == 0) return;

    db_lock();
    player_rec& p = cur();
    if (!still_in_reach(p.disrupters, from, target)) {
        db_unlock();
        t_out(situation_changed);
        return;
    }
    p.disrupters--;
    // Mines of every owner go, the trader's own and his friends' included.
    sector_rec& s = db.sectors[target];
    const int32_t armids = mines_cleared(s.armids, armids_all_below, armids_min, armids_max);
    const int32_t limpets = mines_cleared(s.limpets, limpets_all_below, limpets_min, limpets_max);
    s.armids = sub_floor0(s.armids, armids);
    s.limpets = sub_floor0(s.limpets, limpets);
    if (s.armids == 0) s.armid_owner = owner_nobody;
    if (s.limpets == 0) s.limpet_owner = owner_nobody;
    db_dirty_pl(me);
    db_dirty_sec(target);
    db_unlock();
    fit_printf("|11The disrupter clears %s Armid and %s Limpet mines from sector %d.|07\n", commas(armids),
             commas(limpets), target);
}

void cmd_probe() {
    db_refresh();
    if (!db_player_ok(me)) return;
    if (cur().probes < 1) {
        t_out("|12You have no Ether Probes.|07\n");
        return;
    }
    t_out("|05Send the probe to which sector? |07");
    int64_t n = 0;
    if (!read_num(&n, sector_digits)) return;
    const int32_t target = clamp32(n);
    // The probe flies the plain shortest course: the avoid list is the pilot's.
    std::array<int, route_max> course;
    const int hops = plot_course(cur().sector, target, course.data(), route_max, 0);
    if (hops <= 1) {
        t_out("|12No route.|07\n");
        return;
    }

    db_lock();
    player_rec& p = cur();
    if (p.probes < 1 || p.dead) {
        db_unlock();
        t_out(situation_changed);
        return;
    }
    p.probes--;
    db_dirty_pl(me);
    db_unlock();

    // The flight reads the tables as refreshed by the lock; no lock while it reports.
    for (int i = 1; i < hops; i++) {
        const int32_t here = course[i];
        const sector_rec& s = db.sectors[here];
        expl_set(me, here);
        t_printf("|07Probe entering sector |11%d|07", here);
        probe_port_note(s);
        t_nl();
        // A photon disruption does not shield the probe; mines ignore it.
        if (s.fighters > 0 && !owner_friendly(s.fig_owner, me)) {
            t_printf("|12The probe is destroyed by %s fighters!|07\n", commas(s.fighters));
            return;
        }
    }
    t_out("|11The probe reaches its destination and self-destructs.|07\n");
}
