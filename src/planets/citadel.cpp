// Citadels: the start of each level's construction and the citadel menu, from
// the treasury and the overnight quarters of level 1 to the interdictor of 6.
#include <algorithm>
#include <cstdint>
#include <string>

#include "computer/computer.h"
#include "db/db.h"
#include "db/sidefiles.h"
#include "info/info.h"
#include "planets/planets.h"
#include "planets/planets_internal.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "sectors/sectors.h"
#include "term/term.h"

namespace {

// Level 0 counts as one of the ncit_levels, so the highest level is one less. citadel_needs also
// uses it as the last row of cit_req it may read.
constexpr int max_level = ncit_levels - 1;
// The levels that open the commands of the menu.
constexpr int military_level = 2;
constexpr int qcannon_level = 3;
constexpr int twarp_level = 4;
constexpr int shields_level = 5;
constexpr int interdictor_level = 6;
// Experience per level started.
constexpr int32_t build_exp_per_level = 10;
// Fuel Ore a planetary jump burns per warp of its course.
constexpr int64_t twarp_ore_per_hop = 400;
// Digits of a destination sector.
constexpr int sector_digits = 6;
// Ship shields per planetary shield point.
constexpr int32_t ship_per_planet_shield = 10;

// The citadel the menu works on, and what the menu returns.
planet_visit cit;
// 1 only after rest has recorded the trader's quarters, 0 for every other way out of the menu.
// citadel_menu hands it to its caller.
int cit_result = 0;

// Looks the record up by cit.idx on each call, so cit must have been set by citadel_menu before
// any command runs.
planet_rec& world() { return db.planets[cit.idx]; }

// 1 while the trader is welcome: the planet as he found it, its owner friendly
// (nobody counts as friendly). Otherwise tells him, clears his quarters there and
// closes the menu. Call on refreshed tables.
bool welcome() {
    if (visit_check(cit) == visit_here && owner_friendly(world().owner, me)) return true;
    t_out("|12You are no longer welcome in this citadel.|07\n");
    {
        // The lock has a block of its own so that it is released before the menu is closed. The
        // record is marked only when there were quarters to clear.
        lock_scope lock;
        if (cur().citadel_rest != 0) {
            cur().citadel_rest = 0;
            db_dirty_pl(me);
        }
    }
    cit_result = 0;
    menu_close();
    return false;
}

// The same test under the lock, without a word: a change made meanwhile by
// another node leaves everything as it is and the next prompt tells.
bool still_welcome() { return visit_check(cit) == visit_here && owner_friendly(world().owner, me); }

// 1 when the finished level opens a command; a key above it does nothing.
bool level_has(int level) { return welcome() && world().citadel >= level; }

// The welcome test runs each time the prompt is shown, so a trader who lost his right to be here
// is put out before his next key. The optional keys follow the finished level: at level 4 he sees
// M, L and P, but not G or N.
void prompt() {
    if (!welcome()) return;
    const planet_rec& w = world();
    fit_printf("\n|15Citadel of %s|07 (level %d)  Treasury |15%s|07 credits\n", planet_name(cit.idx).c_str(), w.citadel,
             commas(w.treasury));
    t_out("|10<T>|07 Treasury        |10<U>|07 Upgrade citadel   |10<D>|07 Traders here\n"
          "|10<R>|07 Remain overnight |10<S>|07 Scan sector       |10<I>|07 Your info\n");
    if (w.citadel >= military_level) {
        // At the top levels the keys take two lines.
        line_fit line;
        fit_add(line, "|10<M>|07 Military reaction ");
        if (w.citadel >= qcannon_level) fit_add(line, "|10<L>|07 Quasar Cannon levels ");
        if (w.citadel >= twarp_level) fit_add(line, "|10<P>|07 Planetary TransWarp ");
        if (w.citadel >= shields_level) fit_add(line, "|10<G>|07 Shield generator ");
        if (w.citadel >= interdictor_level) fit_add(line, "|10<N>|07 Interdictor ");
        t_out(line.text + "\n");
    }
    t_out("|10<C>|07 Computer        |10<Q>|07 Leave the citadel\n|05Citadel command? |07");
}

void leave() { menu_close(); }
void computer() {
    if (welcome()) cmd_computer();
}
void info() {
    if (welcome()) cmd_info(me);
}
void scan() {
    if (welcome()) show_sector(world().sector);
}
void upgrade() {
    if (welcome()) build_citadel(cit.idx);
}

// Nothing is locked while the trader types. The limits come from a fresh read, and both the
// welcome and the balance are tested again under the lock before credits move.
void treasury() {
    if (!welcome()) return;
    t_out("|05(D)eposit or (W)ithdraw? |07");
    const int key = t_hotkey("DWQ\r");
    t_nl();
    if (key != 'D' && key != 'W') return;
    db_refresh();
    if (!welcome()) return;
    const bool deposit = key == 'D';
    // A negative balance counts as 0 here, so a trader in debt has nothing to deposit.
    const int32_t n = ask_up_to(deposit ? "Deposit how much?" : "Withdraw how much?",
                                 deposit ? nonneg(cur().credits) : nonneg(world().treasury));
    if (n <= 0) return;
    bool too_much = false;
    {
        lock_scope lock;
        if (!still_welcome()) return;
        planet_rec& w = world();
        player_rec& p = cur();
        // Binding the source and the target once lets the same checks and the same transfer serve
        // both directions.
        int32_t& from = deposit ? p.credits : w.treasury;
        int32_t& to = deposit ? w.treasury : p.credits;
        // The balance may have shrunk since the amount was asked for. Without this test the source
        // could go below zero.
        if (n > from) return;
        // Credits are never lost to a count that cannot hold them.
        if (static_cast<int64_t>(nonneg(to)) + n > INT32_MAX) {
            // With 2,147,483,000 already there, adding 1,000 would pass the 32-bit limit of
            // 2,147,483,647, so neither side changes. The message waits until the lock is
            // released.
            too_much = true;
        } else {
            from -= n;
            // A negative target is worked off first: a withdrawal of 500 by a trader at -200
            // leaves him with 300.
            to += n;
            db_dirty_pn(cit.idx);
            db_dirty_pl(me);
        }
    }
    if (too_much)
        t_out(deposit ? "|12The treasury can't hold that much.|07\n" : "|12You can't carry that much.|07\n");
}

// citadel_rest holds the planet's index plus one, which keeps 0 free to mean no quarters. The
// planet at index 0 is therefore matched by 1.
void guests() {
    if (!welcome()) return;
    t_out("|07Guest register:\n");
    for (int i = 0; i < db.hdr.max_players; i++) {
        const player_rec& g = db.players[i];
        if (!g.in_use || g.citadel_rest != cit.idx + 1) continue;
        fit_printf("  |11%-23s|07 %-20s %s ftrs %s shields %d holds\n", str_shown(field_sv(g.alias)).c_str(),
                 hull_of(g).name, commas(g.fighters), commas(g.shields), g.holds);
    }
}

// The quarters are recorded first and the session ends afterwards. When the test under the lock
// fails, the early return leaves quitting and cit_result alone and the trader stays in the menu.
void rest() {
    if (!welcome()) return;
    t_out("|07You settle into the citadel's guest quarters for the night.\n");
    {
        lock_scope lock;
        if (!still_welcome()) return;
        // While this is nonzero, parked_victim passes the trader over, so Ferrengi do not raid his
        // parked ship.
        cur().citadel_rest = cit.idx + 1;
        db_dirty_pl(me);
    }
    quitting = 1;
    cit_result = 1;
    menu_close();
}

// Reads a percentage 0..100; -1 for an empty (or negative) answer.
int32_t ask_percent() {
    // The default of -1 keeps an empty answer apart from 0, which is a valid setting;
    // store_setting drops negative values.
    t_out("|05New percentage (0-100)? |07");
    return t_getnum(-1, -1, 100);
}

// Stores a setting of the citadel under the lock while the level still has it.
void store_setting(uint8_t planet_rec::*field, int32_t value, int level) {
    // The pointer to member lets one function store all three percentages. Values come from
    // ask_percent and end at 100, so they fit the 8-bit field.
    if (value < 0) return;
    lock_scope lock;
    if (!still_welcome() || world().citadel < level) return;
    world().*field = static_cast<uint8_t>(value);
    db_dirty_pn(cit.idx);
}

// ask_percent is an argument, so it finishes before store_setting takes the lock, and no other
// node waits while the trader types.
void military() {
    if (!level_has(military_level)) return;
    store_setting(&planet_rec::mil_reaction, ask_percent(), military_level);
}

// The two percentages are stored separately. An empty first answer keeps the old atmospheric level
// and still goes on to the sector level.
void cannon() {
    if (!level_has(qcannon_level)) return;
    t_out("|07Atmospheric level: ");
    store_setting(&planet_rec::qc_atmos, ask_percent(), qcannon_level);
    t_out("|07Sector level: ");
    store_setting(&planet_rec::qc_sector, ask_percent(), qcannon_level);
}

// The destination, homing fighters, course, fuel and room are checked without the lock so that
// each refusal can be explained. After the trader agrees, whatever can have changed is tested
// again under the lock, and the planet and the trader move together.
void transwarp() {
    if (!level_has(twarp_level)) return;
    t_out("|05Move the planet to which sector (must hold your fighters)? |07");
    char buf[sector_digits + 1];
    if (t_getstr(buf, sector_digits, t_in_digits) == 0) return;
    const int64_t dest64 = num_parse(buf);
    db_refresh();
    if (!welcome()) return;
    // The range test comes first, so the cast and in_fedspace only see a sector number that
    // exists.
    if (dest64 < 1 || dest64 > db.hdr.num_sectors || in_fedspace(static_cast<int32_t>(dest64))) {
        t_out("|12Invalid destination.|07\n");
        return;
    }
    const int32_t dest = static_cast<int32_t>(dest64);
    // Reads the sector table at each call, so the same test serves before the question and under
    // the lock. Unowned fighters need their own exclusion because owner_friendly accepts nobody as
    // friendly.
    const auto homing = [dest] {
        const sector_rec& d = db.sectors[dest];
        return d.fighters > 0 && d.fig_owner != owner_nobody && owner_friendly(d.fig_owner, me);
    };
    const auto room = [dest] {
        int list[planets_looked_at];
        return sector_planets(dest, list, planets_looked_at) < db.hdr.max_planets_per_sector;
    };
    if (!homing()) {
        t_out("|12You need fighters in the destination sector.|07\n");
        return;
    }
    static int route[route_max];
    const int n = plot_course(world().sector, dest, route, route_max, 0);
    // A course is accepted only when its last entry is the destination, because the cost below is
    // counted from its length.
    if (n == 0 || route[n - 1] != dest) {
        t_out("|12No route.|07\n");
        return;
    }
    // The route includes the starting sector, so hops are one fewer than entries: 4 entries make 3
    // hops and cost 1,200 Fuel Ore.
    const int64_t cost = twarp_ore_per_hop * (n - 1);
    fit_printf("|07The jump needs |14%s|07 Fuel Ore from the planet's stores (it has %s).\n", commas(cost),
             commas(world().stock[0]));
    if (world().stock[0] < cost) {
        t_out("|12Not enough Fuel Ore.|07\n");
        return;
    }
    if (!room()) {
        t_out("|12No room in that sector.|07\n");
        return;
    }
    t_out("|05Engage the planetary drive? |07");
    if (!t_yesno(0)) return;
    bool jumped = false;
    {
        lock_scope lock;
        // The fuel, the level, the room at the destination and the homing
        // fighters may all have changed while the trader made up his mind.
        if (still_welcome() && world().citadel >= twarp_level && world().stock[0] >= cost && room() && homing()) {
            planet_rec& w = world();
            player_rec& p = cur();
            // The stock was found to cover the cost under this same lock, so it cannot go
            // negative.
            w.stock[0] -= static_cast<int32_t>(cost);
            w.sector = dest;
            p.sector = dest;
            // The previous sector becomes the destination too, so the sector left behind is no
            // longer kept as the way back for a retreat.
            p.prev_sector = dest;
            db_dirty_pn(cit.idx);
            db_dirty_pl(me);
            jumped = true;
        }
    }
    if (!jumped) return;
    expl_set(me, dest);
    t_out("|11The whole world lurches through hyperspace!|07\n");
}

void shield_generator() {
    if (!level_has(shields_level)) return;
    fit_printf("|07Transfer ship shields to the planet (10 ship = 1 planetary).  You have %s.\n"
             "|05How many ship shields? |07",
             commas(cur().shields));
    const int32_t n = t_getnum(0, 0, nonneg(cur().shields));
    // Fewer than 10 ship shields do not make one planetary point, so nothing is transferred.
    if (n < ship_per_planet_shield) return;
    lock_scope lock;
    if (!still_welcome() || world().citadel < shields_level || n > cur().shields) return;
    const int32_t points = n / ship_per_planet_shield;
    // Refuses before anything is taken, so the saturating add below never cuts off points the
    // trader has paid for.
    if (points > INT32_MAX - nonneg(world().shields)) return;
    // Only whole points are charged: of 57 offered, 50 are taken for 5 points and 7 stay on the
    // ship.
    cur().shields -= points * ship_per_planet_shield;
    world().shields = sat_add(nonneg(world().shields), points);
    db_dirty_pn(cit.idx);
    db_dirty_pl(me);
}

void interdictor() {
    if (!level_has(interdictor_level)) return;
    int on = -1;
    {
        lock_scope lock;
        if (!still_welcome() || world().citadel < interdictor_level) return;
        world().interdictor = world().interdictor ? 0 : 1;
        // The new state is copied under the lock, so the message printed after its release reports
        // what this toggle stored.
        on = world().interdictor;
        db_dirty_pn(cit.idx);
    }
    t_printf("|07Interdictor generator is now %s.\n", on ? "ON" : "off");
}

// Keys of higher levels are accepted at any level; their handlers call level_has, which makes them
// do nothing until the level is finished.
constexpr menu_item citadel_commands[] = {
    {'T', treasury}, {'U', upgrade},  {'D', guests},    {'R', rest},           {'S', scan},
    {'I', info},     {'M', military}, {'L', cannon},    {'P', transwarp},      {'G', shield_generator},
    {'N', interdictor}, {'C', computer}, {'Q', leave},  {'\r', leave},
};

}  // namespace

// cit_factor counts in tenths: a factor of 15 turns a base of 1,000 into 1,500, with fractions
// dropped. The days are not scaled. An unknown planet type or a level out of range gives all
// zeros, so callers must check the level themselves.
citadel_cost citadel_needs(int32_t ptype, int level) {
    const planet_type* cls = ptype_of(ptype);
    if (!cls || level < 1 || level > max_level) return citadel_cost{0, 0, 0, 0, 0};
    const int32_t* row = cit_req[level];
    const auto scaled = [cls](int32_t v) { return clamp32(static_cast<int64_t>(v) * cls->cit_factor / 10); };
    return citadel_cost{scaled(row[0]), scaled(row[1]), scaled(row[2]), scaled(row[3]), row[4]};
}

// Starts the next level but does not finish it: cit_building and cit_days are set while citadel
// keeps its old value, so the new level's commands stay shut. Requirements are shown and tested
// first, then tested again under the lock after the trader agrees.
void build_citadel(int idx) {
    db_refresh();
    if (!planet_sound(idx)) return;
    const planet_rec& w = db.planets[idx];
    planet_visit now = visit_of(idx);
    if (w.cit_building != 0) {
        t_printf("|07Level %d is already under construction.\n", w.cit_building);
        return;
    }
    if (w.citadel >= max_level) {
        t_out("|07This citadel is already at the maximum level.\n");
        return;
    }
    const int level = w.citadel + 1;
    const citadel_cost need = citadel_needs(w.ptype, level);
    const auto workers = [](const planet_rec& r) {
        int64_t c = 0;
        // Sums in 64 bits, since several 32-bit groups together may pass the 32-bit limit; a
        // negative group counts as none.
        for (int k = 0; k < ncomm; k++) c += nonneg(r.colonists[k]);
        return c;
    };
    t_printf("\n|07Requirements for a level |14%d|07 Citadel on this world:\n", level);
    fit_printf("  Colonists |15%s|07 (have %s)  Fuel Ore |15%s|07 (have %s)\n", commas(need.colonists),
             commas(workers(w)), commas(need.ore), commas(w.stock[0]));
    fit_printf("  Organics  |15%s|07 (have %s)  Equipment |15%s|07 (have %s)\n", commas(need.org), commas(w.stock[1]),
             commas(need.equ), commas(w.stock[2]));
    t_printf("  Construction time: |15%d|07 days\n", need.days);
    const auto enough = [&need, &workers](const planet_rec& r) {
        return workers(r) >= need.colonists && r.stock[0] >= need.ore && r.stock[1] >= need.org &&
               r.stock[2] >= need.equ;
    };
    if (!enough(w)) {
        t_out("|12The building inspector denies the permit: requirements not met.|07\n");
        return;
    }
    t_out("|05Begin construction? |07");
    if (!t_yesno(1)) return;
    gains g;
    {
        lock_scope lock;
        planet_rec& r = db.planets[idx];
        // The level, the stocks and the workers are read again: another node may
        // have started the level, carried goods off or moved the colonists.
        if (visit_check(now) == visit_gone || r.cit_building != 0 || r.citadel + 1 != level || !enough(r)) return;
        // The goods are used up, but the colonists are only required to be present and none are
        // deducted.
        r.stock[0] -= need.ore;
        r.stock[1] -= need.org;
        r.stock[2] -= need.equ;
        r.cit_building = static_cast<uint8_t>(level);
        r.cit_days = need.days;
        db_dirty_pn(idx);
        // Level 3 earns 30 experience. The gain is announced after the lock is released.
        g.add_exp(build_exp_per_level * level);
    }
    g.tell();
    t_out("|11Construction crews swarm over the site.|07\n");
}

int citadel_menu(int idx) {
    if (!db_player_ok(me) || !planet_sound(idx)) return 0;
    // The menu's state is shared by all its commands, so it is saved here and put back at the end.
    // A call made from inside another citadel menu then leaves the outer one on its own planet.
    const planet_visit outer = cit;
    const int outer_result = cit_result;
    cit = visit_of(idx);
    cit_result = 0;
    // The commands run from here until leave, rest or a failed welcome closes the menu.
    menu_run(citadel_commands, nullptr, prompt);
    const int result = cit_result;
    cit = outer;
    cit_result = outer_result;
    return result;
}
