// The sector screen: what the current trader sees of one sector, line by line.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "sectors/sectors.h"
#include "term/term.h"

namespace {

// Most planets the screen lists for one sector.
constexpr int planets_listed = 16;
// Continuation lines of a group are indented under the label.
constexpr const char* indent = "          ";

// Length of a text field read from a file, bounded by its size: a damaged field
// may hold no NUL.

// Appends printf-style text to a line being built; the screen prints whole lines
// so that each goes out in one piece.
void add(std::string& line, const char* fmt, ...) ZQ_PRINTF(2, 3);
void add(std::string& line, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int len = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (len > 0) line.append(buf, static_cast<size_t>(std::min<int>(len, sizeof buf - 1)));
}

const char* ship_name_of(int32_t type) {
    const ship_type* t = ship_of(type);
    return t ? t->name : "Unknown";
}

void sector_line(int32_t sector) {
    if (in_fedspace(sector)) {
        t_printf("|10Sector  |14: |11%d |02in |10The Federation.|07\n", sector);
    } else if (const char* neb = sector_nebula(sector)) {
        t_printf("|10Sector  |14: |11%d |02in |10the %s Nebula.|07\n", sector, neb);
    } else {
        // Uncharted space, and also a damaged nebula number that names no row.
        t_printf("|10Sector  |14: |11%d |02in |01uncharted space.|07\n", sector);
    }
}

void port_line(const sector_rec& s) {
    if (s.port_class < 0) return;
    int name_len = field_len(s.port_name);
    if (s.port_destroyed) {
        t_printf("|05Ports   |14: |08%.*s (destroyed)|07\n", name_len, s.port_name);
    } else if (s.port_class >= 1 && s.port_class <= 8) {
        t_printf("|05Ports   |14: |11%.*s|14, |05Class |14%d |05(|11%s|05)|07\n", name_len, s.port_name,
                 s.port_class, port_code(s.port_class));
    } else {
        t_printf("|05Ports   |14: |11%.*s|14, |05Class |14%d |05(|11Special|05)|07\n", name_len, s.port_name,
                 s.port_class);
    }
}

void planet_lines(int32_t sector) {
    int idx[planets_listed];
    int n = sector_planets(sector, idx, planets_listed);
    for (int i = 0; i < n; i++) {
        const planet_rec& p = db.planets[idx[i]];
        const planet_type* pt = ptype_of(p.ptype);
        std::string line;
        // Another trader named the world: its name must not drive this terminal.
        add(line, "%s|14(|11%c|14) |07%s", i == 0 ? "|05Planets |14: " : indent, pt ? static_cast<char>(pt->letter) : '?',
            str_shown(field_sv(p.name)).c_str());
        if (p.owner != 0) add(line, " |08[%s]", owner_name(p.owner));
        if (p.citadel != 0) add(line, " |08<Citadel L%d>", p.citadel);
        line += "|07\n";
        t_out(line);
    }
}

void trader_lines(int32_t sector) {
    int listed = 0;
    for (int i = 0; i < db.hdr.max_players; i++) {
        if (!trader_listed(i, sector)) continue;
        const player_rec& p = db.players[i];
        // A long name and ship put the ship on a line of its own, under the names.
        line_fit line;
        std::string part;
        add(part, "%s|11%s|07, w/ |15%s|07 ftrs,", listed == 0 ? "|05Traders |14: " : indent,
            str_shown(field_sv(p.alias)).c_str(), commas(p.fighters));
        fit_add(line, part);
        part.clear();
        add(part, " in |10%s |07(%s)%s", str_shown(field_sv(p.ship_name)).c_str(), ship_name_of(p.ship_type),
            player_online(i) ? "" : " |08[parked]|07");
        fit_add(line, part, indent);
        line.text += "\n";
        t_out(line.text);
        listed++;
    }
}

void npc_lines(int32_t sector) {
    const char* label = nullptr;
    for (int i = 0; i < db.hdr.num_npcs; i++) {
        const npc_rec& n = db.npcs[i];
        if (!n.in_use || n.sector != sector) continue;
        // The first ship found names the whole group, whatever the others are.
        const char* prefix = indent;
        if (!label) {
            label = n.kind == npc_ferrengi ? "|05Ferrengi|14: " : "|05Aliens  |14: ";
            prefix = label;
        }
        t_printf("%s|12%s|07, w/ |15%s|07 ftrs, in |10%s|07\n", prefix, field_plain(n.name).c_str(),
                 commas(n.fighters), field_plain(n.ship_name).c_str());
    }
}

void defence_lines(const sector_rec& s) {
    if (s.fighters > 0) {
        bool mine = s.fig_owner == player_owner_code(me);
        const char* mode = s.fig_mode == fig_offensive ? "Offensive" : s.fig_mode == fig_toll ? "Toll" : "Defensive";
        t_printf("|05Fighters|14: |15%s |07(%s|11%s|07) [|14%s|07]\n", commas(s.fighters), mine ? "" : "belong to ",
                 mine ? "yours" : owner_name(s.fig_owner), mode);
    }
    if (s.armids > 0)
        t_printf("|05Mines   |14: |15%s |07(Type 1 Armid) (belong to |11%s|07)\n", commas(s.armids),
                 owner_name(s.armid_owner));
    // Limpets are hidden from everybody but their owner's side: that is their point.
    if (s.limpets > 0 && owner_friendly(s.limpet_owner, me))
        t_printf("|05Mines   |14: |15%s |07(Type 2 Limpet) (belong to |11%s|07)\n", commas(s.limpets),
                 owner_name(s.limpet_owner));
    if (s.navhaz > 0) t_printf("|05NavHaz  |14: |12%d%% |07(Space debris / asteroids)\n", s.navhaz);
    if (s.photon_until > plat_now())
        t_out("|05Warning |14: |12Photon disruption in effect - local defences are down!|07\n");
}

void warp_line(const sector_rec& s) {
    std::string line = "|10Warps to Sector(s) |14:  ";
    int shown = 0;
    for (int32_t w : s.warps) {
        if (w == 0) continue;
        if (shown++ > 0) line += " |02- ";
        add(line, expl_get(me, w) ? "|11%d" : "|12(%d)", w);
    }
    line += "|07\n";
    t_out(line);
}

}  // namespace

int trader_listed(int idx, int32_t sector) {
    if (!db_player_ok(idx) || idx == me) return 0;
    const player_rec& p = db.players[idx];
    if (!p.in_use || p.sector != sector || p.dead || p.citadel_rest != 0) return 0;
    if (p.cloaked) {
        int32_t viewer_corp = db_player_ok(me) ? db.players[me].corp : 0;
        return viewer_corp != 0 && viewer_corp == p.corp;
    }
    return 1;
}

void show_sector(int sector) {
    db_refresh();
    if (!db_sector_ok(sector)) return;
    const sector_rec& s = db.sectors[sector];
    t_out("\n");
    sector_line(sector);
    if (int len = field_len(s.beacon)) t_printf("|05Beacon  |14: |12%.*s|07\n", len, s.beacon);
    port_line(s);
    planet_lines(sector);
    trader_lines(sector);
    npc_lines(sector);
    defence_lines(s);
    warp_line(s);
}
