// The planet menu: products, colonists and fighters between ship and planet, the
// work forces, claiming the world, its citadel, and the Atomic Detonator. None
// of it costs turns; every amount is compared again under the lock.
#include <algorithm>
#include <cstdint>
#include <string>

#include "corp/corp.h"
#include "db/db.h"
#include "db/sidefiles.h"
#include "planets/planets.h"
#include "planets/planets_internal.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "ships/ships.h"
#include "term/term.h"

namespace {

// The planet the menu works on, and what the menu returns.
planet_visit here;
// Handlers take no arguments and return nothing, so they report through this. It stays 0 for a
// plain departure and becomes 1 when the planet is gone or destroyed, or when the citadel menu
// ends the visit.
int menu_result = 0;

// Odds in 100 (draws 0..24) that colonists on the planet bungle a detonation.
constexpr int32_t bungle_below = 25;
constexpr int32_t destroy_exp = 100;
constexpr int32_t destroy_align_base = 20;

// Turns out the trader resting in this planet's citadel: his quarters are gone.
void leave_quarters(int idx) {
    // citadel_rest is the planet's index plus one. The comparison leaves a trader who rests
    // elsewhere, or nowhere, untouched.
    lock_scope lock;
    if (cur().citadel_rest == idx + 1) {
        cur().citadel_rest = 0;
        db_dirty_pl(me);
    }
}

// 1 while the planet is as the trader found it; otherwise tells him he is back
// in his ship and closes the menu. Call on refreshed tables.
bool still_here() {
    // A lost visit is reported first, then the quarters are given up and the menu is closed. The
    // result becomes 1 only if the planet itself is gone; other reasons leave it as it was. A
    // caller that gets false must return at once, because the planet is no longer his to work on.
    const int why = visit_check(here);
    if (why == visit_here) return true;
    visit_lost(why);
    leave_quarters(here.idx);
    if (why == visit_gone) menu_result = 1;
    menu_close();
    return false;
}

// The index is not checked here, so confirm the visit first, with still_here or, under the lock,
// with visit_check.
planet_rec& world() { return db.planets[here.idx]; }

void prompt() {
    if (!still_here()) return;
    t_out("\n|05Planet command |07(|14?|07=help) [|14D|07] ? ");
}

void help() {
    t_out("|10<A>|07 Take all products   |10<T>|07 Take or leave product  |10<D>|07 Display planet\n"
          "|10<S>|07 Load/unload colonists  |10<P>|07 Change population levels\n"
          "|10<M>|07 Change military levels |10<O>|07 Claim ownership\n"
          "|10<C>|07 Enter / build citadel  |10<Z>|07 Try to destroy planet  |10<Q>|07 Leave\n");
}

void show() {
    if (still_here()) display_planet(here.idx);
}

// Each change below runs under one lock: the visit is checked there again, and
// a planet lost meanwhile is reported once the lock is released.

void take_all() {
    if (!still_here()) return;
    int32_t loaded[ncomm] = {};
    bool lost = false;
    {
        lock_scope lock;
        lost = visit_check(here) != visit_here;
        if (!lost) {
            planet_rec& w = world();
            player_rec& p = cur();
            // The last product is loaded first, and the free holds are measured again before each
            // one. With 50 holds free and 30 units of each product, the last gets 30, the one
            // before it 20, and earlier ones nothing.
            for (int k = ncomm - 1; k >= 0; k--) {
                const int32_t n = std::min(nonneg(w.stock[k]), nonneg(holds_free(p)));
                if (n <= 0) continue;
                w.stock[k] -= n;
                p.cargo[k] = sat_add(p.cargo[k], n);
                loaded[k] = n;
            }
            db_dirty_pn(here.idx);
            db_dirty_pl(me);
        }
    }
    if (lost) {
        // Called for its effect: it tells the trader what happened and closes the menu, now that
        // the lock is released.
        still_here();
        return;
    }
    for (int k = ncomm - 1; k >= 0; k--)
        if (loaded[k] > 0) t_printf("|07Loaded |15%s|07 %s.\n", commas(loaded[k]), comm_name[k]);
}

// Room left in a stored count before it would overflow.
int32_t room_in(int32_t have) { return clamp32(static_cast<int64_t>(INT32_MAX) - nonneg(have)); }

void take_or_leave_product() {
    if (!still_here()) return;
    const int k = choose_product("Which product?");
    if (k < 0) return;
    t_out("|05(T)ake or (L)eave? |07");
    const int key = t_hotkey("TLQ\r");
    t_nl();
    if (key != 'T' && key != 'L') return;
    db_refresh();
    if (!still_here()) return;
    const bool take = key == 'T';
    // Taking is limited by both the planet's stock and the free holds, leaving by the cargo alone.
    // Whether the planet has room for what is left is tested later, under the lock.
    const int32_t offer = take ? std::min(nonneg(world().stock[k]), nonneg(holds_free(cur()))) : nonneg(cur().cargo[k]);
    const int32_t n = ask_up_to("How many?", offer);
    if (n <= 0) return;
    lock_scope lock;
    if (visit_check(here) != visit_here) return;
    planet_rec& w = world();
    player_rec& p = cur();
    // The amount is moved whole or not at all: if 40 were offered and accepted but 25 remain in
    // stock, nothing changes.
    if (take && n <= w.stock[k] && n <= holds_free(p)) {
        w.stock[k] -= n;
        p.cargo[k] = sat_add(p.cargo[k], n);
    } else if (!take && n <= p.cargo[k] && n <= room_in(w.stock[k])) {
        // room_in has shown that the stock can take the full amount, so nothing that leaves the
        // ship is lost at the upper limit of the count.
        p.cargo[k] -= n;
        w.stock[k] = sat_add(w.stock[k], n);
    } else {
        return;
    }
    db_dirty_pn(here.idx);
    db_dirty_pl(me);
}

void colonists() {
    if (!still_here()) return;
    t_out("|05(L)eave colonists here or (T)ake them aboard? |07");
    const int key = t_hotkey("LTQ\r");
    t_nl();
    // The work force is asked whatever the answer; only T and L then act.
    const int k = choose_product("Which work force?");
    if (k < 0 || (key != 'T' && key != 'L')) return;
    db_refresh();
    if (!still_here()) return;
    const bool take = key == 'T';
    const int32_t offer =
        take ? std::min(nonneg(world().colonists[k]), nonneg(holds_free(cur()))) : nonneg(cur().colonists);
    const int32_t n = ask_up_to("How many (1000s)?", offer);
    if (n <= 0) return;
    gains g;
    {
        lock_scope lock;
        if (visit_check(here) != visit_here) return;
        planet_rec& w = world();
        player_rec& p = cur();
        if (take && n <= w.colonists[k] && n <= holds_free(p)) {
            w.colonists[k] -= n;
            p.colonists = sat_add(p.colonists, n);
        } else if (!take && n <= p.colonists && n <= room_in(w.colonists[k])) {
            p.colonists -= n;
            w.colonists[k] = sat_add(w.colonists[k], n);
            // Settlers make an unclaimed world the trader's.
            if (w.owner == owner_nobody) {
                w.owner = player_owner_code(me);
                // The remembered visit must follow the trader's own claim, or a later check could
                // take the new owner for a change made by someone else.
                here.owner = w.owner;
            }
            // One point, plus one for every ten units settled: 25 units earn 3, and 5 earn 1.
            g.add_exp(n / 10 + 1);
        } else {
            return;
        }
        db_dirty_pn(here.idx);
        db_dirty_pl(me);
    }
}

void population() {
    if (!still_here()) return;
    const int from = choose_product("Move workers FROM");
    if (from < 0) return;
    const int to = choose_product("Move workers TO");
    if (to < 0 || to == from) return;
    db_refresh();
    if (!still_here()) return;
    const int32_t n = ask_up_to("How many (1000s)?", nonneg(world().colonists[from]));
    if (n <= 0) return;
    lock_scope lock;
    if (visit_check(here) != visit_here) return;
    planet_rec& w = world();
    // Both limits are tested before either force changes, so the planet's total number of
    // colonists stays the same whatever happens.
    if (n > w.colonists[from] || n > room_in(w.colonists[to])) return;
    w.colonists[from] -= n;
    w.colonists[to] = sat_add(w.colonists[to], n);
    db_dirty_pn(here.idx);
}

void military() {
    if (!still_here()) return;
    t_printf("|07The planet has |15%s|07 fighters; you have |15%s|07.\n|05(T)ake or (L)eave fighters? |07",
             commas(world().fighters), commas(cur().fighters));
    const int key = t_hotkey("TLQ\r");
    t_nl();
    if (key != 'T' && key != 'L') return;
    db_refresh();
    if (!still_here()) return;
    const bool take = key == 'T';
    // A ship already over its hull's limit has no room rather than a negative amount. With a limit
    // of 5000, carrying 4200 leaves 800 and carrying 6000 leaves 0.
    const int32_t room = sub_floor0(hull_of(cur()).max_fighters, nonneg(cur().fighters));
    const int32_t offer = take ? std::min(nonneg(world().fighters), room) : nonneg(cur().fighters);
    const int32_t n = ask_up_to("How many?", offer);
    if (n <= 0) return;
    lock_scope lock;
    if (visit_check(here) != visit_here) return;
    planet_rec& w = world();
    player_rec& p = cur();
    if (take && n <= w.fighters &&
        n <= sub_floor0(hull_of(p).max_fighters, nonneg(p.fighters))) {
        w.fighters -= n;
        p.fighters = sat_add(p.fighters, n);
    } else if (!take && n <= p.fighters && n <= room_in(w.fighters)) {
        p.fighters -= n;
        w.fighters = sat_add(w.fighters, n);
        // Leaving fighters claims an unowned world just as settling colonists does; taking them
        // does not.
        if (w.owner == owner_nobody) {
            w.owner = player_owner_code(me);
            here.owner = w.owner;
        }
    } else {
        return;
    }
    db_dirty_pn(here.idx);
    db_dirty_pl(me);
}

void claim() {
    if (!still_here()) return;
    t_out("|05Claim it as (P)ersonal or (C)orporate? |07");
    const int key = t_hotkey("PCQ\r");
    t_nl();
    if (key != 'P' && key != 'C') return;
    if (key == 'C' && corp_of(me) == 0) {
        t_out("|12You're not in a corporation.|07\n");
        return;
    }
    enum { registered, refused, lost, no_corp } outcome = registered;
    {
        lock_scope lock;
        if (visit_check(here) != visit_here) {
            outcome = lost;
        } else if (key == 'C' && corp_of(me) == 0) {
            // Dropped, or the corporation dissolved, since he answered.
            outcome = no_corp;
        } else {
            planet_rec& w = world();
            player_rec& p = cur();
            const int32_t before = w.owner;
            // This is worked out from the owner before the change, since both the fighters'
            // refusal and the capture below depend on it. An unclaimed or friendly world can be
            // registered even with fighters on it.
            const bool hostile = before != owner_nobody && !owner_friendly(before, me);
            if (hostile && w.fighters > 0) {
                outcome = refused;
            } else {
                w.owner = key == 'P' ? player_owner_code(me) : corp_owner_code(p.corp);
                here.owner = w.owner;
                db_dirty_pn(here.idx);
                if (hostile) {
                    news_add("%s captured the planet %s in sector %d.", field_plain(p.alias).c_str(),
                             planet_name(here.idx).c_str(), w.sector);
                    // The guests of the old owner lose their quarters.
                    for (int i = 0; i < db.hdr.max_players; i++) {
                        player_rec& g = db.players[i];
                        // The trader himself is passed over. The others are measured against the
                        // new owner, so after a corporate claim a guest who is friendly to the
                        // corporation keeps his bed.
                        if (i == me || !g.in_use || g.citadel_rest != here.idx + 1) continue;
                        if (owner_friendly(w.owner, i)) continue;
                        g.citadel_rest = 0;
                        db_dirty_pl(i);
                    }
                }
            }
        }
    }
    if (outcome == lost)
        still_here();
    else if (outcome == no_corp)
        t_out("|12You're not in a corporation.|07\n");
    else if (outcome == refused)
        t_out("|12The planet's fighters won't let you.|07\n");
    else
        t_out("|11Ownership registered.|07\n");
}

void citadel() {
    if (!still_here()) return;
    const planet_rec& w = world();
    if (w.citadel > 0) {
        if (w.owner == owner_nobody || !owner_friendly(w.owner, me)) {
            t_out("|12You must claim the planet first.|07\n");
            return;
        }
        // Leaving the citadel with 0 returns to this menu; any other result closes this menu too
        // and is passed on as 1.
        if (citadel_menu(here.idx) != 0) {
            menu_result = 1;
            menu_close();
        }
        return;
    }
    // The citadel level is 0 at this point, so the one being built is the first, which is why the
    // text names level 1 outright.
    if (w.cit_building != 0) {
        t_printf("|07A level 1 Citadel is under construction (%d days left).\n", w.cit_days);
        return;
    }
    t_out("|07There is no Citadel on this planet.\n");
    build_citadel(here.idx);
}

void destroy() {
    if (!still_here()) return;
    if (cur().atomic_dets <= 0) {
        t_out("|12You have no Atomic Detonators.|07\n");
        return;
    }
    t_out("|05Arm the detonators and destroy this planet? |07");
    if (!t_yesno(0)) return;
    // The outcome starts as lost, so it stands unless the checks under the lock succeed.
    enum { lost, bungled, destroyed } outcome = lost;
    // The name is copied now because the record is wiped before the closing message is printed.
    std::string name = planet_name(here.idx);
    gains g;
    {
        lock_scope lock;
        player_rec& p = cur();
        if (visit_check(here) == visit_here && p.atomic_dets > 0) {
            p.atomic_dets--;
            db_dirty_pl(me);
            planet_rec& w = world();
            int64_t c = 0;
            for (int k = 0; k < ncomm; k++) c += nonneg(w.colonists[k]);
            // An empty world cannot bungle, as there is nobody to do it. The detonator has been
            // spent by now in either case.
            if (c > 0 && rnd(100) < bungle_below) {
                outcome = bungled;
            } else {
                outcome = destroyed;
                news_add("%s destroyed the planet %s in sector %d!", field_plain(p.alias).c_str(), name.c_str(),
                         w.sector);
                // The penalty grows with the colonists killed: 1250 units cost 12 plus the base of
                // 20, so 32 points, and an empty world costs 20.
                g.add_align(clamp32(-(c / 100) - destroy_align_base));
                g.add_exp(destroy_exp);
                for (int i = 0; i < db.hdr.max_players; i++) {
                    player_rec& r = db.players[i];
                    // Unlike a capture, this turns out friend and foe alike, the trader included,
                    // since no citadel remains to wake in.
                    if (r.in_use && r.citadel_rest == here.idx + 1) {
                        r.citadel_rest = 0;
                        db_dirty_pl(i);
                    }
                }
                // Wiping the record comes last because the news, the penalty and the guests'
                // quarters are settled first. It also frees the slot for a later Genesis Torpedo.
                w = planet_rec{};
                db_dirty_pn(here.idx);
            }
        }
    }
    if (outcome == lost) {
        still_here();
        return;
    }
    menu_result = 1;
    menu_close();
    if (outcome == bungled) {
        t_out("|12The colonists bungle the disarming - and the detonator goes off in your hands!|07\n");
        destroy_player_ship(me, -1, "a bungled detonation");
        // The planet outlives a bungled attempt, so the 1 set above is taken back once the ship
        // has been dealt with.
        menu_result = 0;
        return;
    }
    t_printf("|12%s is torn apart in a blinding flash!|07\n", name.c_str());
    g.tell();
}

void leave() {
    // No visit check is needed to go: the quarters are matched by number alone, so this works even
    // if the planet has changed since the prompt.
    leave_quarters(here.idx);
    t_out("|07You blast off from the planet.\n");
    menu_close();
}

constexpr menu_item planet_commands[] = {
    {'?', help},     {'D', show},       {'\r', show},  {'A', take_all}, {'T', take_or_leave_product},
    {'S', colonists}, {'P', population}, {'M', military}, {'O', claim},  {'C', citadel},
    {'Z', destroy},  {'Q', leave},
};

}  // namespace

int planet_menu(int idx) {
    if (!db_player_ok(me) || !planet_sound(idx)) return 1;
    // The handlers share here and menu_result, so a call made from within another planet menu
    // would overwrite them. They are saved now and put back after the result has been read, which
    // lets the outer menu carry on with its own planet.
    const planet_visit outer = here;
    const int outer_result = menu_result;
    here = visit_of(idx);
    menu_result = 0;
    menu_run(planet_commands, nullptr, prompt);
    const int result = menu_result;
    here = outer;
    menu_result = outer_result;
    return result;
}
