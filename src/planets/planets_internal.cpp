// What the planet commands share among themselves (see planets_internal.h): the
// visit of a planet as the trader found it, planet names safe to print, rewards
// told after the lock, and the small prompts of the planet and citadel menus.
#include "planets/planets_internal.h"

#include <cstdint>
#include <string>

#include "db/db.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

// A planet is captured once by visit_of, and visit_check later holds that record against the live
// tables; its nonzero results pick the message in visit_lost. Rewards follow a similar split:
// gains applies each change at once and keeps running sums, which tell prints afterwards.
planet_visit visit_of(int idx) {
    planet_visit v;
    v.idx = idx;
    if (!db_planet_ok(idx)) return v;
    const planet_rec& w = db.planets[idx];
    v.created = w.created_time;
    v.creator = w.creator;
    v.owner = w.owner;
    return v;
}

int visit_check(planet_visit& v) {
    // Both records must pass before db.planets and cur() are read below.
    if (!planet_sound(v.idx) || !db_player_ok(me)) return visit_gone;
    const planet_rec& w = db.planets[v.idx];
    // The sector is compared with the trader's present one, so a planet that moves together with
    // him still passes.
    if (w.created_time != v.created || w.creator != v.creator || w.sector != cur().sector) return visit_gone;
    if (w.owner != v.owner) {
        if (!owner_friendly(w.owner, me)) return visit_taken;
        // Later checks compare against this new owner; a hostile one is not stored, so repeating
        // the check still reports visit_taken.
        v.owner = w.owner;
    }
    return visit_here;
}

void visit_lost(int why) {
    if (why == visit_taken)
        t_out("\n|12The planet has been taken from you - you return to your ship.|07\n");
    else
        t_out("\n|12The planet is gone - you find yourself back aboard your ship.|07\n");
}

std::string planet_name(int idx) {
    if (!db_planet_ok(idx)) return std::string();
    return str_shown(field_sv(db.planets[idx].name));
}

void gains::add_exp(int32_t delta) {
    // The rank must be read before adjust_exp changes it, since tell compares against it.
    if (exp == 0 && align == 0) level_before = rank_level(cur());
    exp = sat_add(exp, delta);
    adjust_exp(me, delta, 1);
}

void gains::add_align(int32_t delta) {
    if (exp == 0 && align == 0) {
        level_before = rank_level(cur());
        align_first = true;
    }
    align = sat_add(align, delta);
    adjust_align(me, delta, 1);
}

void gains::tell() const {
    // With add_align(5) before add_exp(10), the alignment line comes first.
    if (align_first) tell_align(align);
    tell_exp(cur(), exp, level_before);
    if (!align_first) tell_align(align);
}

int choose_product(const char* title) {
    t_printf("|05%s (|141|05) Fuel Ore, (|142|05) Organics, (|143|05) Equipment? |07", title);
    const int key = t_hotkey("123Q\r");
    t_nl();
    // Key '2' gives 1; Q or Enter gives -1.
    return key >= '1' && key <= '3' ? key - '1' : -1;
}
