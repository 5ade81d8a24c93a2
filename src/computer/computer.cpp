// The ship's computer: navigation aids, the avoid list, personal settings, the
// announcement, the self-destruct and the way into the information screens.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstring>

#include "combat/combat.h"
#include "computer/computer.h"
#include "db/db.h"
#include "db/sidefiles.h"
#include "info/info.h"
#include "platform/platform.h"
#include "ports/ports.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "sectors/sectors.h"
#include "term/term.h"

namespace {

// Slots of the avoid list.
constexpr int avoid_slots = 10;
// Longest announcement for the daily log.
constexpr int announce_max = 150;
// Sectors of the explored-map listing to one line.
constexpr int sectors_per_line = 12;
// Highest sub-space radio channel.
constexpr int32_t radio_max = 120;
// Days in a stardate year, and the year the stardates begin with.
constexpr int32_t stardate_days = 365;
// Added to the whole years of play in ship_time, so day counts 0 to 364 show as 2002 and day 365
// begins 2003.
constexpr int32_t stardate_base = 2002;

// The text is written out by hand and not built from computer_commands, so a key added, moved or
// removed there has to be changed here as well.
void show_menu() {
    t_out("\n|15<< Computer Menu >>|07\n"
          " |14Navigation                |14Displays|07\n"
          " |10<F>|07 Course plotter         |10<C>|07 Ship catalog\n"
          " |10<I>|07 Inter-sector warps     |10<D>|07 Daily log\n"
          " |10<K>|07 Your known universe    |10<E>|07 Evil trader titles\n"
          " |10<R>|07 Port report            |10<G>|07 Good trader titles\n"
          " |10<V>|07 Avoid sectors          |10<H>|07 Alien traders\n"
          " |10<X>|07 List current avoids    |10<J>|07 Planetary specs\n"
          " |14Miscellaneous             |10<L>|07 List trader rankings\n"
          " |10<A>|07 Make announcement      |10<Y>|07 Personal planets\n"
          " |10<B>|07 Self-destruct          |10<T>|07 Current ship time\n"
          " |10<N>|07 Personal settings      |10<P>|07 Fire Photon Missile\n"
          " |10<M>|07 Read your mail         |10<W>|07 Use Mine Disrupter\n"
          " |10<S>|07 Send mail              |10<Q>|07 Exit computer\n");
}

// Both sector numbers are asked for first, and a destination of 0 leaves before any search is
// made. The route comes back as a list of sectors with the start included, which the rest of the
// function turns into hops, turns and one coloured line.
void course_plotter() {
    const int32_t n = db.hdr.num_sectors;
    const int32_t here = cur().sector;
    t_printf("|05From sector |07[|14%d|07]? ", here);
    int32_t from = t_getnum(here, 1, n);
    t_out("|05To sector? |07");
    int32_t to = t_getnum(0, 0, n);
    if (to == 0) return;
    // Static storage keeps this array off the stack. Its contents last only until the next plot
    // overwrites them.
    static int route[route_max];
    int len = plot_course(from, to, route, route_max, 1);
    if (len <= 0) {
        t_out("|12No route found.|07\n");
        return;
    }
    // The start counts in len but costs no move: a route of 4 sectors is 3 hops, and a hull
    // needing 3 turns per warp pays 9 turns for it. The product is widened to 64 bits before
    // multiplying so that it can't overflow.
    int32_t hops = len - 1;
    int64_t turns = int64_t{hops} * hull_of(cur()).turns_per_warp;
    line_fit line;
    char buf[64];
    snprintf(buf, sizeof buf, "|07%d hops, %lld turns: ", hops, static_cast<long long>(turns));
    fit_add(line, buf);
    for (int k = 0; k < len; k++) {
        // Explored sectors are shown in colour 11 and unexplored ones in colour 12, so the trader
        // sees where the route leaves known space.
        snprintf(buf, sizeof buf, "%s%s%d|07", k == 0 ? "" : " > ", expl_get(me, route[k]) ? "|11" : "|12", route[k]);
        fit_add(line, buf);
    }
    t_out(line.text);
    t_nl();
}

void intersector_warps() {
    t_out("|05Which sector? |07");
    int32_t s = t_getnum(cur().sector, 1, db.hdr.num_sectors);
    // The range test comes first because expl_get and the sector table below are indexed with s. A
    // bad number and an unexplored sector get the same answer, so warps are shown only for sectors
    // the trader has explored.
    if (!db_sector_ok(s) || !expl_get(me, s)) {
        t_out("|12You have no data on that sector.|07\n");
        return;
    }
    t_printf("|07Sector %d has warps to: |11", s);
    for (int32_t w : db.sectors[s].warps)
        if (w != 0) t_printf("%d ", w);
    t_out("|07\n");
}

void known_universe() {
    const int32_t n = db.hdr.num_sectors;
    const int32_t c = expl_count(me);
    // The percentage is rounded down: 150 explored of 2000 gives 7. Multiplying in 64 bits avoids
    // overflow, and an empty universe shows 0 instead of dividing by zero.
    t_printf("|07You have explored |15%d|07 of |15%d|07 sectors (%d%%).\n", c, n,
             n > 0 ? static_cast<int>(int64_t{c} * 100 / n) : 0);
    t_out("|05List (E)xplored or (U)nexplored sectors, or (Q)uit? |07");
    int key = t_hotkey("EUQ\r");
    t_nl();
    if (key != 'E' && key != 'U') return;
    const int want = key == 'E' ? 1 : 0;
    t_more_on();
    int shown = 0;
    for (int32_t s = 1; s <= n && !t_aborted(); s++) {
        // The explored flag is reduced to 0 or 1 before the comparison, since any nonzero result
        // counts as explored.
        if ((expl_get(me, s) ? 1 : 0) != want) continue;
        t_printf("%6d", s);
        // Counts the sectors printed, not the sector numbers, so the line breaks after the 12th,
        // 24th and so on however scattered the matches are.
        if (++shown % sectors_per_line == 0) t_nl();
    }
    // An aborted listing leaves the loop and still passes here, which keeps the paging switched on
    // above paired with its switch-off.
    t_more_off();
    t_nl();
}

void port_report() {
    const int32_t here = cur().sector;
    t_printf("|05Port report for which sector |07[|14%d|07]? ", here);
    comp_port_report(t_getnum(here, 1, db.hdr.num_sectors));
}

void set_avoid() {
    t_out("|05Sector to avoid (0 to clear the list)? |07");
    // The first argument, -1, lies outside the accepted range, so a negative result can mean no
    // change while 0 stays free to mean clearing the list.
    int32_t s = t_getnum(-1, 0, db.hdr.num_sectors);
    if (s < 0) return;
    // Under the lock the record is re-read, so the list changed is the one on file.
    db_lock();
    // A reference to an array of exactly avoid_slots entries: the build fails if the record's list
    // ever has another length. An entry of 0 is an empty slot. With 5, 0, 9 on file, adding 9
    // changes nothing and adding 7 fills the second slot.
    int32_t(&avoids)[avoid_slots] = cur().avoids;
    if (s == 0) {
        for (int32_t& a : avoids) a = 0;
    } else if (std::find(std::begin(avoids), std::end(avoids), s) == std::end(avoids)) {
        // A number already listed stays where it is, even behind an empty slot.
        int32_t* slot = std::find(std::begin(avoids), std::end(avoids), 0);
        if (slot == std::end(avoids))
            t_out("|12The avoid list is full.|07\n");
        else
            *slot = s;
    }
    db_dirty_pl(me);
    db_unlock();
}

void list_avoids() {
    db_refresh();
    t_out("|07Avoided sectors: ");
    for (int32_t s : cur().avoids)
        if (s != 0) t_printf("%d ", s);
    t_nl();
}

void announce() {
    t_out("|05Your announcement for the Daily Log: |07");
    char text[announce_max + 1] = "";
    t_getstr(text, announce_max, 0);
    str_trim(text);
    if (text[0] == '\0') return;
    const player_rec& p = cur();
    // The typed text is passed as an argument and never as the format, so a percent sign in an
    // announcement is printed as it stands.
    news_add("%s announces: %s", field_plain(p.alias).c_str(), text);
}

// Destroys the trader's own ship after two yes answers and closes the computer.
void self_destruct() {
    t_out("|12Begin the self-destruct sequence?  This cannot be undone! |07");
    if (!t_yesno(0)) return;
    t_out("|12Are you REALLY sure? |07");
    if (!t_yesno(0)) return;
    db_lock();
    // Another node may have destroyed the ship while the trader answered.
    if (!cur().in_use || cur().dead) {
        db_unlock();
        menu_close();
        return;
    }
    // The alignment loss, the halved experience (101 becomes 50) and the loss of the ship happen
    // under one lock, so other nodes can't change the record between these steps. The -1 given to
    // destroy_player_ship stands where an attacker's index would go, as no other trader is to
    // blame.
    adjust_align(me, -100, 0);
    player_rec& p = cur();
    p.experience /= 2;
    p.ship_type = 0;
    db_dirty_pl(me);
    destroy_player_ship(me, -1, "self-destruct");
    db_unlock();
    menu_close();
}

const char* on_off(int flag) { return flag ? "On" : "Off"; }

// Each pass refreshes the records and redraws the list, so a change shows at once. Both branches
// below take the lock themselves and share the marking and unlocking at the end; a new branch must
// do the same.
void personal_settings() {
    for (;;) {
        db_refresh();
        const player_rec& p = cur();
        t_out("\n|15Personal Settings|07\n");
        t_printf("|10<1>|07 ANSI graphics          |14%s\n", on_off(p.ansi));
        t_printf("|10<2>|07 Page on message        |14%s\n", on_off(p.page_on_msg));
        t_printf("|10<3>|07 Sub-space radio channel|14 %d\n", p.radio_channel);
        t_printf("|10<4>|07 Federation comm-link   |14%s\n", on_off(p.fedcomm_on));
        t_printf("|10<5>|07 Receive private hails  |14%s\n", on_off(p.hails_on));
        t_printf("|10<6>|07 Silence ALL messages   |14%s\n", p.silenced ? "Yes" : "No");
        t_out("|10<Q>|07 Quit\n|05Change which? |07");
        int key = t_hotkey("123456Q\r");
        t_nl();
        if (key == 'Q' || key == '\r') return;
        if (key == '3') {
            t_out("|05Radio channel (0 = off)? |07");
            // Asked before the lock is taken, so other nodes aren't held up while the trader
            // types. The upper limit of 120 also keeps the value within the 8-bit field.
            int32_t ch = t_getnum(p.radio_channel, 0, radio_max);
            db_lock();
            cur().radio_channel = static_cast<uint8_t>(ch);
        } else {
            db_lock();
            player_rec& q = cur();
            // Points into the record as re-read under the lock, so the toggle flips the value on
            // file even if it differs from the one displayed. Key 6 takes the last case, which
            // means a new key needs its own line here.
            uint8_t* flag = key == '1'   ? &q.ansi
                            : key == '2' ? &q.page_on_msg
                            : key == '4' ? &q.fedcomm_on
                            : key == '5' ? &q.hails_on
                                         : &q.silenced;
            *flag = *flag ? 0 : 1;
            // The running session keeps its own copy of this setting, which has to follow the
            // record for the change to take effect during this call.
            if (key == '1') tcfg.ansi = q.ansi;
        }
        db_dirty_pl(me);
        db_unlock();
    }
}

void alien_traders() {
    db_refresh();
    // The ship column holds the longest ship ("Ferrengi " and a ship type).
    t_out("\n|10 Name                       Ship                              Exp     Align|07\n");
    for (int i = 0; i < db.hdr.num_npcs; i++) {
        const npc_rec& n = db.npcs[i];
        if (!n.in_use) continue;
        t_printf(" %-26s %-27s %9s %9s\n", str_shown(field_sv(n.name)).c_str(), str_shown(field_sv(n.ship_name)).c_str(),
                 commas(n.experience), commas(n.alignment));
    }
}

void personal_planets() {
    db_refresh();
    t_out("\n|10 Sector  Planet name             Cls     Ore     Org     Equ  Fighters Citadel|07\n");
    // Planets held by a corporation carry a different owner code and so don't appear here; the
    // corporate menu lists those.
    const int32_t mine = player_owner_code(me);
    int shown = 0;
    for (int i = 0; i < db.hdr.max_planets; i++) {
        const planet_rec& pl = db.planets[i];
        if (!pl.in_use || pl.owner != mine) continue;
        // May be null for a type that isn't known, in which case the class column shows a question
        // mark.
        const planet_type* cls = ptype_of(pl.ptype);
        t_printf(" |11%6d  |07%-24s |14%c  |15%7s %7s %7s %9s  %d|07\n", pl.sector, str_shown(field_sv(pl.name)).c_str(),
                 cls ? static_cast<char>(cls->letter) : '?', commas(pl.stock[0]), commas(pl.stock[1]),
                 commas(pl.stock[2]), commas(pl.fighters), pl.citadel);
        shown++;
    }
    if (shown == 0) t_out(" You have no personal planets.\n");
}

void ship_time() {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    plat_localtime(plat_now(), &year, &month, &day, &hour, &minute, &second);
    // Time, day and month come from the local clock, but the year comes from the days the game has
    // run: 800 days give 2 whole years and so 2004. The clock's own year is not shown.
    t_printf("|07The ship's chronometer reads |15%02d:%02d:%02d|07, stardate |15%02d/%02d/%04d|07.\n", hour, minute,
             second, month, day, db.hdr.days_run / stardate_days + stardate_base);
}

void photon() {
    if (!hull_of(cur()).has_photon)
        t_out("|12Your ship has no Photon launcher.|07\n");
    else
        cmd_photon();
}

void leave() {
    t_out("|07Computer deactivated.\n");
    menu_close();
}

// Menu entries are called without arguments, so these wrappers supply the fixed one.
void read_mail() { cmd_read_mail(0); }
void evil_titles() { show_titles(1); }
void good_titles() { show_titles(0); }

// Keys of the computer prompt.
constexpr menu_item computer_commands[] = {
    {'?', show_menu},         {'Q', leave},         {'\r', leave},           {'F', course_plotter},
    {'I', intersector_warps}, {'K', known_universe}, {'R', port_report},     {'V', set_avoid},
    {'X', list_avoids},       {'A', announce},       {'B', self_destruct},   {'N', personal_settings},
    {'M', read_mail},         {'S', cmd_send_mail},  {'C', cmd_ship_catalog}, {'D', cmd_daily_log},
    {'E', evil_titles},       {'G', good_titles},    {'H', alien_traders},   {'J', show_planet_types},
    {'L', cmd_list_traders},  {'Y', personal_planets}, {'T', ship_time},     {'P', photon},
    {'W', cmd_disruptor},
};

}  // namespace

void cmd_computer() {
    // The commands use cur() and me without checking them, so this test has to come before the
    // menu starts.
    if (!db_player_ok(me)) return;
    menu_run(computer_commands, "\n|05Computer command |07[|14?|07=menu] ? ");
}
