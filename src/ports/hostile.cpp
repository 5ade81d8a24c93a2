// The hostile choices of the port menu: robbing the vault or stealing product (the
// risk grows with the take and shrinks with experience), and attacking the port's
// defences, which destroys it when they fall.
#include <algorithm>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "ports/ports.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

constexpr int grab_digits = 10;
constexpr int steal_digits = 6;
constexpr int commit_digits = 9;
// The vault is shown rounded down to this.
constexpr int32_t vault_rounding = 1000;
// Floors of the risk, in percent, however small the take.
constexpr int64_t grab_risk_floor = 8;
constexpr int64_t steal_risk_floor = 10;
// A caught robber loses a twentieth of his experience and this much more.
constexpr int32_t caught_exp_loss = 5;
// The attack's strength is its power times a draw of this many percent.
constexpr int32_t attack_draw_lo = 90;
constexpr int32_t attack_draw_hi = 110;
constexpr int32_t destroy_align = -50;
constexpr int32_t destroy_exp = 50;
constexpr int32_t repelled_align = -10;

// Alignment and experience a command changed quietly under the lock, told after it.
struct rewards {
    int32_t align = 0;
    int32_t exp = 0;
    int level_before = 0;
};

// Changes the trader's alignment and experience quietly (the caller holds the lock)
// and remembers what to tell him.
rewards reward(int32_t align, int32_t exp) {
    rewards r{align, exp, rank_level(cur())};
    adjust_align(me, align, 1);
    adjust_exp(me, exp, 1);
    return r;
}

void tell(const rewards& r) {
    tell_align(r.align);
    tell_exp(cur(), r.exp, r.level_before);
}

// What a caught robber or thief loses in experience.
int32_t caught_exp(const player_rec& p) { return p.experience / -20 - caught_exp_loss; }

// 1 while the trader is still in the sector and its trading port still stands;
// another node may have destroyed the port since the menu was shown.
int still_there(int32_t sector) { return cur().in_use && cur().sector == sector && trading_port_at(sector); }

void port_gone() { t_out("|12There is no port in this sector.|07\n"); }

void rob_credits(int32_t sector) {
    db_refresh();
    if (!trading_port_at(sector)) return port_gone();
    const int32_t vault = nonneg(db.sectors[sector].port_credits);
    t_printf("|07The port has about |15%s|07 credits in its vault.\n|05How much do you want to grab? |07",
             commas(vault / vault_rounding * vault_rounding));
    int64_t amount = 0;
    read_num(&amount, grab_digits);
    if (amount <= 0) return;

    db_lock();
    if (!still_there(sector)) {
        db_unlock();
        return port_gone();
    }
    player_rec& p = cur();
    sector_rec& s = db.sectors[sector];
    const int64_t risk = std::max(rob_credits_risk(amount, p.experience), grab_risk_floor);
    const int32_t draw = rnd(100);
    const bool caught = s.port_credits <= 0 || draw < risk;
    const std::string alias = field_plain(p.alias);
    int32_t moved = 0;
    rewards r;
    if (caught) {
        moved = nonneg(p.credits) / 2;
        p.credits -= moved;
        r = reward(0, caught_exp(p));
        news_add("%s was caught trying to rob the port in sector %d.", alias.c_str(), sector);
    } else {
        moved = static_cast<int32_t>(std::min<int64_t>(amount, s.port_credits));
        s.port_credits -= moved;
        p.credits = sat_add(p.credits, moved);
        r = reward(-(moved / 1000) - 5, moved / 2000 + 2);
        news_add("The port at sector %d reports a robbery.", sector);
    }
    db_dirty_sec(sector);
    db_dirty_pl(me);
    db_unlock();

    if (caught)
        t_printf("|12Busted!  Port security confiscates %s credits.|07\n", commas(moved));
    else
        t_printf("|11Success!  You slip away with %s credits.|07\n", commas(moved));
    tell(r);
}

// Sheds cargo until it fits the holds: each pass one Fuel Ore, then one Organics,
// then one Equipment, then one colonist, each while still over and only where there
// is some. Whole passes are taken at once, so a damaged record cannot make it crawl.
void shed_to_fit(player_rec& p) {
    int32_t* loads[] = {&p.cargo[0], &p.cargo[1], &p.cargo[2], &p.colonists};
    for (;;) {
        int64_t over = -int64_t{holds_free(p)};
        if (over <= 0) return;
        int kinds = 0;
        int64_t least = INT64_MAX;
        for (int32_t* l : loads)
            if (*l > 0) {
                kinds++;
                least = std::min<int64_t>(least, *l);
            }
        if (kinds == 0) return;
        const int64_t passes = std::min(over / kinds, least);
        if (passes > 0) {
            for (int32_t* l : loads)
                if (*l > 0) *l -= static_cast<int32_t>(passes);
            continue;
        }
        // Less than one whole pass over: the first ones in the order go.
        for (int32_t* l : loads)
            if (*l > 0 && over > 0) {
                --*l;
                over--;
            }
    }
}

void steal_product(int32_t sector) {
    t_out("|05Steal which product: (F)uel Ore, (O)rganics or (E)quipment? |07");
    const int k = t_hotkey("FOEQ\r");
    t_nl();
    const int c = k == 'F' ? 0 : k == 'O' ? 1 : k == 'E' ? 2 : -1;
    if (c < 0) return;

    db_refresh();
    if (!trading_port_at(sector)) return port_gone();
    if (port_buys(db.sectors[sector].port_class, c)) {
        t_out("|12They don't stock that here.|07\n");
        return;
    }
    const int32_t free = holds_free(cur());
    t_printf("|05How many holds? |07[|14%d|07] ", free);
    int64_t wanted = free;
    read_num(&wanted, steal_digits);
    if (wanted <= 0) return;

    db_lock();
    if (!still_there(sector)) {
        db_unlock();
        return port_gone();
    }
    player_rec& p = cur();
    sector_rec& s = db.sectors[sector];
    // Only what fits and what the port has; the stock a port sells is product on its shelves.
    const int32_t n = static_cast<int32_t>(std::max<int64_t>(0, std::min({wanted, int64_t{holds_free(p)},
                                                                         int64_t{s.port_stock[c]}})));
    const int64_t risk = std::max(rob_product_risk(n, p.experience), steal_risk_floor);
    const int32_t draw = rnd(100);
    const bool caught = n <= 0 || draw < risk;
    int32_t ripped = 0;
    rewards r;
    if (caught) {
        ripped = static_cast<int32_t>(
            std::min<int64_t>(n / 10 + 1, std::max<int64_t>(0, int64_t{p.holds} - hull_of(p).init_holds)));
        p.holds -= ripped;
        shed_to_fit(p);
        r = reward(0, caught_exp(p));
    } else {
        s.port_stock[c] -= n;
        p.cargo[c] = sat_add(p.cargo[c], n);
        r = reward(-3 - n / 10, n / 10 + 1);
    }
    db_dirty_sec(sector);
    db_dirty_pl(me);
    db_unlock();

    if (caught)
        t_printf("|12Busted!  The dock crew rips out %d of your cargo holds.|07\n", ripped);
    else
        t_printf("|11You load %s holds of %s without being seen.|07\n", commas(n), comm_name[c]);
    tell(r);
}

}  // namespace

int64_t rob_credits_risk(int64_t amount, int32_t experience) {
    return amount * 50 / (3 * int64_t{nonneg(experience)} + 2000);
}

int64_t rob_product_risk(int64_t units, int32_t experience) {
    return units * 300 / (int64_t{nonneg(experience)} + 300);
}

void rob_port(int32_t sector) {
    t_out("|05Do you want to rob (C)redits or steal (P)roduct? |07");
    const int k = t_hotkey("CPQ\r");
    t_nl();
    if (k == 'C')
        rob_credits(sector);
    else if (k == 'P')
        steal_product(sector);
}

void attack_port(int32_t sector) {
    db_refresh();
    if (in_fedspace(sector)) {
        t_out("|12The Federation would never allow that here.|07\n");
        return;
    }
    if (!trading_port_at(sector)) return port_gone();
    const int32_t carried = nonneg(cur().fighters);
    t_printf("|07Port defences estimated at |15%s|07 fighters.\n", commas(db.sectors[sector].port_fighters));
    t_printf("|05How many fighters do you commit? |07[|14%s|07] ", commas(carried));
    int64_t wanted = carried;
    read_num(&wanted, commit_digits);
    if (wanted <= 0 || carried <= 0) return;

    db_lock();
    if (!still_there(sector)) {
        db_unlock();
        return port_gone();
    }
    player_rec& p = cur();
    sector_rec& s = db.sectors[sector];
    // Fighters lost elsewhere meanwhile cannot be committed here.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(wanted, nonneg(p.fighters)));
    if (n <= 0) {
        db_unlock();
        return;
    }
    const int32_t odds = hull_of(p).off_odds;
    const int64_t power = int64_t{n} * odds / 10;
    const int32_t draw = rnd_range(attack_draw_lo, attack_draw_hi);
    const int64_t strength = draw * power / 100;
    const bool won = strength > s.port_fighters;
    const std::string name = field_plain(s.port_name);
    int32_t lost = n, loot = 0;
    rewards r;
    if (won) {
        // A hull without attack odds pays with everything it committed.
        if (odds > 0) lost = static_cast<int32_t>(std::min<int64_t>(int64_t{nonneg(s.port_fighters)} * 10 / odds, n));
        loot = nonneg(s.port_credits) / 2;
        p.fighters -= lost;
        p.credits = sat_add(p.credits, loot);
        s.port_destroyed = 1;
        s.port_fighters = 0;
        s.port_credits = 0;
        r = reward(destroy_align, lost / 100 + destroy_exp);
        news_add("%s destroyed the starport %s in sector %d!", field_plain(p.alias).c_str(), name.c_str(), sector);
    } else {
        p.fighters -= n;
        s.port_fighters = sub_floor0(s.port_fighters, draw * power / 200);
        r = reward(repelled_align, 0);
    }
    db_dirty_sec(sector);
    db_dirty_pl(me);
    db_unlock();

    if (won) {
        fit_printf("|11The port's defences collapse!  You lose %s fighters and loot %s credits.|07\n", commas(lost),
                 commas(loot));
        t_printf("|11%s erupts in a ball of flame.|07\n", name.c_str());
    } else {
        t_printf("|12Your attack wave is shredded.  All %s fighters are lost.|07\n", commas(n));
    }
    tell(r);
}
