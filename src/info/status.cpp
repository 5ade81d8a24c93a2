// Read-only screens: the ship information, the game status, the trader rankings,
// the ship catalog, the two title ladders and the planet classes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "db/db.h"
#include "info/info.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "setup/setup.h"
#include "term/term.h"

namespace {

// Most traders the ranking lists.
constexpr int ranking_max = 2000;
// Ship types of the catalog: 1..15 (row 0, the Escape Pod, is not for sale).
constexpr int catalog_first = 1;
// Row 0 is counted in nships, so the highest valid index is one less: 16 rows give 15.
constexpr int catalog_last = nships - 1;

// Record text fields may lack their terminator in a damaged file: print at most their size.

const char* hull_name(int32_t type) {
    // A stored type may match no ship, in which case ship_of gives null. Every screen that prints
    // a hull name from a trader's record goes through here, so such a record shows "Unknown"
    // instead of stopping the screen.
    const ship_type* t = ship_of(type);
    return t ? t->name : "Unknown";
}

// Prints one of the optional device lines when the count is nonzero.
void device_line(const char* label, int32_t count) {
    // Any nonzero count is printed, a negative one included. Callers pad their labels to 15
    // characters so that the colons line up with the fixed lines of cmd_info.
    if (count != 0) t_printf("|05%s|14: |15%d\n", label, count);
}

}  // namespace

void cmd_info(int idx) {
    // Refreshed before the index is checked and the record is taken, so that the check and every
    // line printed rest on the same tables.
    db_refresh();
    if (!db_player_ok(idx)) return;
    const player_rec& p = db.players[idx];
    // May be null for an unknown ship type; the turns line below tests it and prints 0.
    const ship_type* hull = ship_of(p.ship_type);
    t_nl();
    t_printf("|05Trader Name    |14: |07%s |11%s\n", rank_title(p), field_plain(p.alias).c_str());
    t_printf("|05Rank and Exp   |14: |15%s|07 points, Alignment=|15%s|07 %s\n", commas(p.experience),
             commas(p.alignment), p.fed_commission ? "|11(Federal Commission)|07" : "");
    t_printf("|05Times Blown Up |14: |15%d\n", p.times_blown_up);
    // The order matters: 0 means no corporation, db_corp_ok must accept the number before it
    // indexes the table, and the slot must still be in use. Otherwise the line is left out.
    if (p.corp != 0 && db_corp_ok(p.corp) && db.corps[p.corp].in_use) {
        const corp_rec& c = db.corps[p.corp];
        // The ceo field holds a player number, which is the table index plus one: the trader at
        // index 4 is C.E.O. when it reads 5.
        t_printf("|05Corporation    |14: |11%s|07%s\n", field_plain(c.name).c_str(),
                 c.ceo == idx + 1 ? " (C.E.O.)" : "");
    }
    t_printf("|05Ship Name      |14: |11%s\n", field_plain(p.ship_name).c_str());
    t_printf("|05Ship Info      |14: |11%s|07  Ported=|15%d|07 Kills=|15%d\n", hull_name(p.ship_type),
             p.ports_traded, p.kills);
    // The date is one number, yyyymmdd, taken apart by division: 20250314 gives month 3, day 14
    // and year 2025, printed as 03/14/2025.
    t_printf("|05Date Built     |14: |07%02d/%02d/%04d\n", p.date_built / 100 % 100, p.date_built % 100,
             p.date_built / 10000);
    t_printf("|05Turns to Warp  |14: |15%d\n", hull ? hull->turns_per_warp : 0);
    t_printf("|05Current Sector |14: |15%d\n", p.sector);
    t_printf("|05Turns left     |14: |15%d\n", p.turns);
    fit_printf("|05Total Holds    |14: |15%d |07- Fuel Ore=%d Organics=%d Equipment=%d Colonists=%d Empty=%d\n",
             p.holds, p.cargo[0], p.cargo[1], p.cargo[2], p.colonists, holds_free(p));
    t_printf("|05Fighters       |14: |15%s\n", commas(p.fighters));
    t_printf("|05Shield points  |14: |15%s\n", commas(p.shields));
    device_line("Armid Mines    ", p.armids);
    device_line("Limpet Mines   ", p.limpets);
    device_line("Genesis Torps  ", p.genesis);
    device_line("Atomic Dets    ", p.atomic_dets);
    device_line("Marker Beacons ", p.beacons);
    device_line("Corbomite Lvl  ", p.corbomite);
    device_line("Cloaking Dev.  ", p.cloaks);
    device_line("Ether Probes   ", p.probes);
    device_line("Mine Disrupters", p.disrupters);
    device_line("Photon Missiles", p.photons);
    // Value 2 is the holographic scanner; any other nonzero value is shown as the density scanner.
    if (p.lr_scanner != 0)
        t_printf("|05LongRange Scan |14: |15%s\n", p.lr_scanner == 2 ? "Holographic Scanner" : "Density Scanner");
    if (p.planet_scanner != 0) t_out("|05Planet Scanner |14: |15Yes\n");
    if (p.twarp_type != 0) t_printf("|05TransWarp Drive|14: |15Type %d\n", p.twarp_type);
    if (p.psychic_probe != 0) t_out("|05Psychic Probe  |14: |15Yes\n");
    // Shown only when the trader looks at his own ship, and without saying whose mine it is.
    if (p.limpet_owner != 0 && idx == me) t_out("|05Hull scan      |14: |12Something is stuck to your hull.\n");
    t_printf("|05Credits        |14: |15%s|07   Bank balance: |15%s|07\n", commas(p.credits), commas(p.bank));
}

void cmd_game_status() {
    db_refresh();
    const game_hdr& h = db.hdr;
    int traders = 0, good = 0;
    // Traders and planets are counted from index 0, while corporations and sectors below run from
    // 1 up to and including their maximum.
    for (int i = 0; i < h.max_players; i++) {
        if (!db.players[i].in_use) continue;
        traders++;
        // Alignment 0 counts as good, in line with show_titles, which asks for the good titles
        // with 0.
        if (db.players[i].alignment >= 0) good++;
    }
    int planets = 0;
    for (int i = 0; i < h.max_planets; i++)
        if (db.planets[i].in_use) planets++;
    int corps = 0;
    for (int c = 1; c <= h.max_corps; c++)
        if (db.corps[c].in_use) corps++;
    // Totals over the whole universe can pass the 32-bit range: held in 64 bits.
    int ports = 0;
    int64_t port_credits = 0, fighters = 0, mines = 0;
    for (int s = 1; s <= h.num_sectors; s++) {
        const sector_rec& sec = db.sectors[s];
        // Only standing ports of classes 1 to 8 enter the count and the credit total; any other
        // class, or a destroyed port, adds to neither.
        if (sec.port_class >= 1 && sec.port_class <= 8 && !sec.port_destroyed) {
            ports++;
            port_credits += sec.port_credits;
        }
        fighters += sec.fighters;
        // The cast widens the first operand, so the addition itself is done in 64 bits and not
        // just its result.
        mines += static_cast<int64_t>(sec.armids) + sec.limpets;
    }
    int year = 0, month = 0, day = 0;
    plat_localtime(h.created_time, &year, &month, &day, nullptr, nullptr, nullptr);

    t_out("\n|15ZQ64 v1.0 - game status|07\n");
    fit_printf("|07Sectors |15%s|07   Max traders |15%d|07   Turns per day |15%d|07   Ports |15%d|07\n",
             commas(h.num_sectors), h.max_players, h.turns_per_day, ports);
    fit_printf("|07Start credits |15%s|07   Start fighters |15%d|07   Start holds |15%d|07\n", commas(h.start_credits),
             h.start_fighters, h.start_holds);
    if (h.show_stardock) t_printf("|07The StarDock is in sector |15%d|07.\n", h.stardock_sector);
    t_printf("|07Inactive traders are removed after |15%d|07 days.\n", h.inactive_days);
    // Multiplying before dividing keeps the percentage in whole numbers: 2 good of 3 gives 200 / 3
    // = 66, where 2 / 3 first would give 0. With no traders the division is skipped and 0 is
    // shown.
    fit_printf("\n|07Traders |15%d|07 (%d%% good)   Planets |15%d|07   Corporations |15%d|07\n", traders,
             traders ? good * 100 / traders : 0, planets, corps);
    // Three results of commas are in use within one call, so each must stay valid while the others
    // are made.
    fit_printf("|07Credits held by ports |15%s|07   Deployed fighters |15%s|07   Mines |15%s|07\n", commas(port_credits),
             commas(fighters), commas(mines));
    t_printf("|07The game began on |15%02d/%02d/%04d|07 and has run |15%d|07 days.\n", month, day, year, h.days_run);
    // The drop file kind is tested first; the standalone flag only chooses the wording when
    // neither kind was used.
    const char* drop = sess.drop_kind == 2   ? "DOOR32.SYS"
                       : sess.drop_kind == 1 ? "DOOR.SYS"
                       : sess.standalone     ? "none (telnet, no BBS)"
                                             : "none (local)";
    t_printf("|07Node %d, drop file: %s\n", sess.node, drop);
}

// Works on the tables as they stand, so the caller refreshes first. The limit applies while
// collecting, in index order, before anything is sorted.
std::vector<int> trader_ranking() {
    std::vector<int> order;
    for (int i = 0; i < db.hdr.max_players && static_cast<int>(order.size()) < ranking_max; i++)
        if (db.players[i].in_use) order.push_back(i);
    // Insertion sort with a strict comparison keeps index order among equals.
    for (size_t k = 1; k < order.size(); k++) {
        // With experience 50, 80, 80 at indexes 0, 1, 2, the first pass moves 1 ahead of 0; the
        // second moves 2 past 0 but stops at 1, since 80 is not below 80. The result is 1, 2, 0.
        int v = order[k];
        size_t j = k;
        // j > 0 must be tested first, or the comparison would read before the start of the list.
        while (j > 0 && db.players[order[j - 1]].experience < db.players[v].experience) {
            order[j] = order[j - 1];
            j--;
        }
        order[j] = v;
    }
    return order;
}

void cmd_list_traders() {
    db_refresh();
    t_out("|05Show (T)itles or (V)alues? |07");
    // Only V selects the values; T and Enter both lead to the titles.
    int how = t_hotkey("TV\r");
    t_nl();

    const std::vector<int> order = trader_ranking();
    // Columns: rank, the trader (48 wide: the longest title and alias side by
    // side), corporation, ship type; the widest row takes 79 columns.
    t_out("\n|10 Rank Trader                                           Corp  Ship|07\n");
    t_more_on();
    int rank = 0;
    for (int i : order) {
        if (t_aborted()) break;
        const player_rec& p = db.players[i];
        // Equal experience does not share a rank: each row simply takes the next number.
        rank++;
        const std::string alias = str_shown(field_sv(p.alias));
        char who[96];
        char corp[16];
        if (how == 'V') {
            snprintf(who, sizeof who, "|11%-12s|07 %s", commas(p.experience), alias.c_str());
            snprintf(corp, sizeof corp, "%d", p.corp);
        } else {
            snprintf(who, sizeof who, "|07%s |11%s|07", rank_title(p), alias.c_str());
            snprintf(corp, sizeof corp, "[%d]", p.corp);
        }
        // The colour codes in who take no columns, so the padding is worked out from the visible
        // width and not left to a printf field. A width of 30 gives 18 blanks. A width of 52 would
        // give -4, which printf takes as a left-justified field of 4, hence the floor of 0.
        const int pad = std::max(0, 48 - str_width(who));
        t_printf(" |15%4d %s%*s|14%5s  |07%s\n", rank, who, pad, "", corp, hull_name(p.ship_type));
    }
    // Reached after an aborted listing too, so paging is switched off either way.
    t_more_off();
}

void cmd_ship_catalog() {
    t_out("\n|15Ship Catalog|07\n");
    // Three ships to a row: the line ends after every number divisible by 3.
    for (int t = catalog_first; t <= catalog_last; t++)
        t_printf("|10%2d|07 %-20s%s", t, ships[t].name, t % 3 == 0 ? "\n" : "  ");
    t_out("\n|05Which ship (number)? |07");
    int64_t n = 0;
    if (!read_num(&n, 2)) return;
    // The number must pass this check before it indexes ships; 0, the Escape Pod, is turned away
    // like any number past the end, without a message.
    if (n < catalog_first || n > catalog_last) return;
    const ship_type& s = ships[n];
    t_printf("\n|15%s|07\n%s\n\n", s.name, s.desc);
    t_printf("|05Base cost        |14: |15%s\n", commas(s.cost));
    t_printf("|05Holds            |14: |15%d|07 initial, |15%d|07 maximum\n", s.init_holds, s.max_holds);
    t_printf("|05Max fighters     |14: |15%s\n", commas(s.max_fighters));
    t_printf("|05Max shields      |14: |15%s\n", commas(s.max_shields));
    t_printf("|05Turns per warp   |14: |15%d\n", s.turns_per_warp);
    t_printf("|05Max mines        |14: |15%d\n", s.max_mines);
    t_printf("|05Max Genesis      |14: |15%d\n", s.max_genesis);
    t_printf("|05Max beacons      |14: |15%d\n", s.max_beacons);
    // Odds are stored in tenths: 12 prints as 1.2:1.
    t_printf("|05Offensive odds   |14: |15%d.%d:1\n", s.off_odds / 10, s.off_odds % 10);
    t_printf("|05Defensive odds   |14: |15%d.%d:1\n", s.def_odds / 10, s.def_odds % 10);
    t_printf("|05TransWarp        |14: |15%s\n", s.has_twarp ? "Yes" : "No");
    t_printf("|05Long range scan  |14: |15%s\n", s.has_lrscan ? "Yes" : "No");
    t_printf("|05Planet scanner   |14: |15%s\n", s.has_pscan ? "Yes" : "No");
    t_printf("|05Photon missiles  |14: |15%s\n", s.has_photon ? "Yes" : "No");
    if (s.restriction == 1) t_out("|12Requires a Federal Commission.\n");
    if (s.restriction == 2) t_out("|12Available only to corporate C.E.O.s.\n");
}

void show_titles(int evil) {
    t_printf("\n|15%s Trader Titles|07\n", evil ? "Evil" : "Good");
    t_more_on();
    for (int level = 0; level < nranks && !t_aborted(); level++) {
        // Thresholds double from level 1 on: 0, 1, 2, 4, 8 for levels 0 to 4. Level 0 is set apart
        // because its shift count would be -1, which is undefined.
        int32_t threshold = level == 0 ? 0 : int32_t{1} << (level - 1);
        // The second argument stands in for an alignment, of which the sign picks the ladder: -1
        // the evil titles, 0 the good ones.
        t_printf(" |14%2d |07%-26s |15%s|07 exp\n", level, rank_title_of(level, evil ? -1 : 0), commas(threshold));
    }
    t_more_off();
}

void show_planet_types() {
    t_out("\n|15Planetary Specifications|07\n"
          "|10Cls Type               Fuel Org Equip Ftrs  (colonists per unit per day)|07\n");
    // Each class takes two lines, its figures and then its description indented below. The col_per
    // entries follow the heading's order: fuel, organics, equipment.
    for (const planet_type& c : ptypes)
        t_printf(" |11%c  |15%-18s |14%4d %3d %5d %4d|07\n     %s\n", static_cast<char>(c.letter), c.name, c.col_per[0],
                 c.col_per[1], c.col_per[2], c.col_per_ftr, c.desc);
}
