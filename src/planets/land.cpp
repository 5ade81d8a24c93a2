// Making and visiting worlds: the Genesis Torpedo, landing (Terra's colonists,
// the invasion of a defended hostile world, waking in a citadel), the planet
// report and the class table.
#include <cstdint>
#include <cstring>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "planets/planets.h"
#include "planets/planets_internal.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

// Cumulative odds in 100 of the classes M, L, O, K, H and U; the rest is C.
constexpr int32_t class_odds[nptypes - 1] = {25, 40, 55, 67, 77, 89};
// The longest planet name a trader may type.
constexpr int name_max = 27;
// Digits of a choice in the landing list (at most 16 planets).
constexpr int choice_digits = 2;
// Experience for creating a world.
constexpr int32_t genesis_exp = 25;
// The settings a new world's citadel would start with.
constexpr uint8_t new_mil_reaction = 50;
constexpr uint8_t new_qc_sector = 10;
// A percentage of the first product's stock: qcannon_shot turns 1000 units at 20 into a shot of
// 200, and invade deals twice that, 400, as damage. The cannon stays silent there until the
// citadel reaches level 3.
constexpr uint8_t new_qc_atmos = 20;

// First free slot for a new world (Terra's slot 0 is never reused); -1 when full.
int free_planet_slot() {
    // Call this with the lock held and fill the slot before letting go, or another node could be
    // given the same one.
    for (int i = 1; i < db.hdr.max_planets; i++)
        if (!db.planets[i].in_use) return i;
    return -1;
}

// The trusted planets of a sector, at most planets_looked_at.
int sound_planets(int32_t sector, int* out) {
    // The caller's array needs room for planets_looked_at entries, since that many can pass.
    // cmd_genesis counts with sector_planets directly, so a record dropped here can still use up
    // the sector's limit.
    int all[planets_looked_at];
    const int n = sector_planets(sector, all, planets_looked_at);
    int kept = 0;
    for (int k = 0; k < n; k++)
        if (planet_sound(all[k])) out[kept++] = all[k];
    return kept;
}

// Terra's spaceport: free colonists up to the free holds.
void land_on_terra() {
    t_out("\n|11You land on Terra.  The spaceport is packed with hopeful colonists.|07\n");
    db_refresh();
    const int32_t f = holds_free(cur());
    if (f <= 0) {
        t_out("|07Your holds are full - you have no room for colonists.\n");
        return;
    }
    t_printf("|05How many colonists (1000s) do you want to take aboard? |07[|14%ld|07] ", static_cast<long>(f));
    const int32_t n = t_getnum(f, 0, f);
    if (n <= 0) return;
    bool done = false;
    {
        // The load is all or nothing: if 40 were asked for and 30 holds are left by now, none come
        // aboard and the trader is told that the situation changed.
        lock_scope lock;
        player_rec& p = cur();
        // Another node may have filled the holds (a sale by the sysop, salvage).
        if (holds_free(p) >= n) {
            p.colonists = sat_add(p.colonists, n);
            db_dirty_pl(me);
            done = true;
        }
    }
    if (done)
        t_printf("|11%ld thousand colonists file aboard.|07\n", static_cast<long>(n));
    else
        t_out(situation_changed);
}

// Back in the citadel the trader rested in overnight, or adrift when it is gone.
void wake_in_citadel(int32_t rest) {
    // citadel_rest holds the planet's index plus one, so that 0 can mean no rest: a rest of 5 is
    // index 4. The range is tested before the table is touched, as a stored number may lie outside
    // it.
    const int idx = rest - 1;
    if (rest >= 1 && rest <= db.hdr.max_planets && planet_sound(idx) && db.planets[idx].sector == cur().sector) {
        t_printf("\n|11You wake in the citadel of %s.|07\n", planet_name(idx).c_str());
        // A result of 0 from the citadel leads out to the planet menu; another result ends the
        // visit. The rest is not cleared here, but leaving through the planet menu does so.
        if (citadel_menu(idx) == 0 && !quitting) planet_menu(idx);
        return;
    }
    {
        lock_scope lock;
        // The number is cleared only if it is still the one the caller read, so a change made
        // before the lock was taken is kept.
        if (cur().citadel_rest == rest) {
            cur().citadel_rest = 0;
            db_dirty_pl(me);
        }
    }
    t_out("|12You find yourself drifting in space - the citadel is gone!|07\n");
}

}  // namespace

int genesis_class(int32_t sector, int32_t draw) {
    // The sector shifts the draw round a circle of 100, which moves the results but keeps the
    // odds. Sector 10 with draw 5 gives 75; the first limit above it is 77, so the class is index
    // 4, H. Adding 100 before the second remainder keeps a negative sum in 0..99.
    const int64_t d = ((7 * static_cast<int64_t>(sector) + draw) % 100 + 100) % 100;
    for (int c = 0; c < nptypes - 1; c++)
        if (d < class_odds[c]) return c;
    return nptypes - 1;
}

void cmd_genesis() {
    db_refresh();
    const int32_t s = cur().sector;
    int list[planets_looked_at];
    if (cur().genesis <= 0) {
        t_out("|12You don't have any Genesis Torpedoes.|07\n");
        return;
    }
    if (in_fedspace(s)) {
        t_out("|12The Federation forbids planet creation in FedSpace.|07\n");
        return;
    }
    if (sector_planets(s, list, planets_looked_at) >= db.hdr.max_planets_per_sector) {
        t_out("|12This sector cannot support another planet.|07\n");
        return;
    }
    t_out("|05Do you want to launch a Genesis Torpedo here? |07");
    if (!t_yesno(0)) return;

    const int cls = genesis_class(s, rnd(100));
    fit_printf("\n|11The torpedo streaks away and detonates!  A new |15%s|11 planet coalesces.|07\n", ptypes[cls].name);
    t_out("|05What do you want to name it? |07");
    char name[name_max + 1];
    t_getstr(name, name_max, t_in_no_global);
    str_trim(name);
    if (name[0] == '\0') str_ncpy(name, "Nameless", sizeof name);

    int slot = -1;
    enum { made, no_room, sector_full, moved } outcome = made;
    gains g;
    // There is no return between here and db_unlock: a failure sets an outcome instead, so the
    // lock is released on one path and the messages wait until after it.
    db_lock();
    player_rec& p = cur();
    // Everything the launch rests on is read again: another node may have taken
    // the last slot, filled the sector, or the trader lost his torpedo or his ship.
    if (p.sector != s)
        outcome = moved;
    else if (sector_planets(s, list, planets_looked_at) >= db.hdr.max_planets_per_sector)
        outcome = sector_full;
    else if (p.genesis <= 0 || (slot = free_planet_slot()) < 0)
        outcome = no_room;
    // The slot is searched for after the other tests have passed, so made also means that slot
    // holds a valid index.
    if (outcome == made) {
        planet_rec& w = db.planets[slot];
        // Clearing the record first removes what a former world left in this slot, such as stock,
        // fighters or a citadel.
        w = planet_rec{};
        w.in_use = 1;
        w.ptype = static_cast<uint8_t>(cls);
        str_ncpy(w.name, name, sizeof w.name);
        w.sector = s;
        w.creator = player_owner_code(me);
        w.owner = player_owner_code(me);
        w.created_time = static_cast<int32_t>(plat_now());
        w.mil_reaction = new_mil_reaction;
        w.qc_sector = new_qc_sector;
        w.qc_atmos = new_qc_atmos;
        db_dirty_pn(slot);
        p.genesis--;
        db_dirty_pl(me);
        g.add_exp(genesis_exp);
        news_add("%s created the planet %s in sector %d.", field_plain(p.alias).c_str(),
                 str_shown(name).c_str(), s);
    }
    db_unlock();

    switch (outcome) {
    case made: g.tell(); break;
    case no_room: t_out("|12The universe has no room for another planet (MaxPlanets).|07\n"); break;
    case sector_full: t_out("|12This sector cannot support another planet.|07\n"); break;
    case moved: t_out(situation_changed); break;
    }
}

void cmd_land() {
    db_refresh();
    if (!db_player_ok(me)) return;
    if (cur().citadel_rest != 0) {
        wake_in_citadel(cur().citadel_rest);
        return;
    }
    int list[planets_looked_at];
    const int n = sound_planets(cur().sector, list);
    if (n == 0) {
        t_out("|12There are no planets in this sector.|07\n");
        return;
    }
    int idx = list[0];
    if (n > 1) {
        t_out("\n|07Registry# and Planet Name\n");
        for (int k = 0; k < n; k++)
            t_printf("  |10<%d>|07 %s |08(%s)|07\n", k + 1, planet_name(list[k]).c_str(),
                     ptypes[db.planets[list[k]].ptype].name);
        t_out("|05Land on which planet? |07");
        char buf[choice_digits + 1];
        if (t_getstr(buf, choice_digits, t_in_digits) == 0) return;
        const int64_t pick = num_parse(buf);
        if (pick < 1 || pick > n) return;
        idx = list[pick - 1];
    }

    // The list may be out of date after the question, so the chosen planet must still be sound and
    // in the trader's sector before its record is used.
    db_refresh();
    if (!planet_sound(idx) || db.planets[idx].sector != cur().sector) {
        t_out("|12The planet is no longer there.|07\n");
        return;
    }
    const planet_rec& w = db.planets[idx];
    if (w.no_production != 0) {
        land_on_terra();
        return;
    }
    // The tests run left to right, so invade is called only for an owned, unfriendly world with
    // fighters; an unclaimed one is open even if it has fighters. A 0 from invade calls the
    // landing off.
    if (w.owner != owner_nobody && !owner_friendly(w.owner, me) && w.fighters > 0 && !invade(idx)) return;
    if (quitting || !planet_sound(idx)) return;
    t_printf("\n|11Landing on %s...|07\n", planet_name(idx).c_str());
    display_planet(idx);
    planet_menu(idx);
}

void display_planet(int idx) {
    if (!planet_sound(idx)) return;
    const planet_rec& w = db.planets[idx];
    const planet_type& cls = ptypes[w.ptype];
    const player_rec& p = cur();
    t_printf("\n|07Planet #|11%d|07 in sector |11%d|07: |15%s|07\n", idx + 1, w.sector, planet_name(idx).c_str());
    const std::string creator = w.creator == 0 ? "the Federation" : str_shown(owner_name(w.creator));
    const std::string owner = w.owner == 0 ? "unclaimed" : str_shown(owner_name(w.owner));
    t_printf("|07Class |11%c|07, |11%s|07.  Created by |11%s|07.  Owner: |11%s|07\n", static_cast<char>(cls.letter),
             cls.name, creator.c_str(), owner.c_str());

    t_out("\n|10Item      Colonists  Colonists  Daily       Planet      Ship\n"
          "|10          (1000s)    per unit   Production  Amount      Amount|07\n");
    const bool makes = w.no_production == 0;
    int64_t workers = 0;
    for (int k = 0; k < ncomm; k++) {
        // The forecast rounds down: 105 colonists at 10 per unit show 10. It ignores the class's
        // stock limit, which one_planet applies overnight, so a nearly full store gains less than
        // shown.
        const int32_t col = nonneg(w.colonists[k]);
        workers += col;
        t_printf("|11%-9s |15%9s  |14%9d  |15%10s  |15%10s  |15%6s|07\n", comm_name[k], commas(w.colonists[k]),
                 cls.col_per[k], commas(makes ? col / cls.col_per[k] : 0), commas(w.stock[k]), commas(p.cargo[k]));
    }
    // Overnight the fighters are reckoned from the work forces after their growth or shrinkage, so
    // the night's yield can differ a little from this figure.
    t_printf("|11%-9s |15%9s  |14%9d  |15%10s  |15%10s  |15%6s|07\n", "Fighters", "N/A", cls.col_per_ftr,
             commas(makes ? workers / cls.col_per_ftr : 0), commas(w.fighters), commas(p.fighters));

    if (w.citadel == 0 && w.cit_building == 0) return;
    t_printf("\n|07Citadel level |14%d|07", w.citadel);
    if (w.cit_building != 0)
        t_printf(", level |14%d|07 under construction (|14%d|07 days left)", w.cit_building, w.cit_days);
    t_printf(".  Treasury: |15%s|07 credits.\n", commas(w.treasury));
    // The lines add up as the level rises. The cannon at 3 and the shields at 5 match the levels
    // at which invade brings them into the defence.
    if (w.citadel >= 2) t_printf("|07Military reaction: |14%d%%|07 offensive.\n", w.mil_reaction);
    if (w.citadel >= 3) t_printf("|07Quasar Cannon: atmosphere |14%d%%|07, sector |14%d%%|07.\n", w.qc_atmos, w.qc_sector);
    if (w.citadel >= 5) t_printf("|07Planetary shields: |15%s|07.\n", commas(w.shields));
    if (w.citadel >= 6) t_printf("|07Interdictor generator: |14%s|07.\n", w.interdictor ? "ON" : "off");
}
