// The shop of the Class 0 ports, the StarDock's dock menu and the Shipyards'
// surplus counter: cargo holds, fighters and shield points up to the hull's limits.
#include "shop/shop.h"

#include <algorithm>
#include <string>

#include "db/db.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

constexpr int hold_digits = 6;
constexpr int unit_digits = 9;

// One price list: the ports' own, or the Shipyards' dearer surplus. The next hold
// costs (hold_step x holds fitted + hold_base) / hold_divisor, rounded down.
struct price_list {
    int64_t hold_step;
    int64_t hold_base;
    int64_t hold_divisor;
    int64_t fighter;
    int64_t shield;
};
constexpr price_list price_lists[2] = {
    {10, 250, 1, 200, 150},  // Class 0 ports and the StarDock's dock menu
    {30, 750, 2, 300, 225},  // Shipyard surplus
};

const price_list& prices_at(int at_shipyard) { return price_lists[at_shipyard ? 1 : 0]; }

// Where this shop was opened; the menu handlers take no arguments.
int shop_at_shipyard = 0;

// What the B and C keys sell.
struct unit_item {
    const char* plural;  // as the prompt names it
    int64_t price_list::*price;
    int32_t player_rec::*count;
    int32_t ship_type::*max;
};
constexpr unit_item fighters_item{"fighters", &price_list::fighter, &player_rec::fighters, &ship_type::max_fighters};
constexpr unit_item shields_item{"shield points", &price_list::shield, &player_rec::shields, &ship_type::max_shields};

// Room left under a hull maximum, never negative.
int64_t room_under(int32_t max, int32_t have) { return std::max<int64_t>(0, int64_t{max} - have); }

// The menu drawn before every key: the shop's name, the three items with their
// prices and the trader's counts, and his credits. Refreshes first, so the counts
// are today's.
void draw_shop() {
    db_refresh();
    const player_rec& p = cur();
    const ship_type& t = hull_of(p);
    const price_list& pl = prices_at(shop_at_shipyard);
    if (shop_at_shipyard) {
        t_out("\n|15Shipyard surplus - commodities and equipment|07\n");
    } else {
        const std::string name = db_sector_ok(p.sector) ? field_str(db.sectors[p.sector].port_name) : std::string();
        t_printf("\n|15%s - commodities and equipment|07\n", name.c_str());
    }
    t_printf("|10<A>|07 Cargo holds  |14%7s|07 cr each  (you have %d of %d max)\n",
             commas(hold_price(p.holds, shop_at_shipyard)), p.holds, t.max_holds);
    t_printf("|10<B>|07 Fighters     |14%7s|07 cr each  (you have %s of %s max)\n", commas(pl.fighter),
             commas(p.fighters), commas(t.max_fighters));
    t_printf("|10<C>|07 Shields      |14%7s|07 cr each  (you have %s of %s max)\n", commas(pl.shield),
             commas(p.shields), commas(t.max_shields));
    t_printf("|10<Q>|07 Leave              You have |15%s|07 credits.\n", commas(p.credits));
    t_out("|05Which item? |07");
}

void buy_holds() {
    const player_rec& p = cur();
    const int64_t offer =
        holds_affordable(p.holds, room_under(hull_of(p).max_holds, p.holds), p.credits, shop_at_shipyard);
    t_printf("|05How many holds do you want to buy |07[|14%ld|07]? ", static_cast<long>(offer));
    int64_t n = offer;
    read_num(&n, hold_digits);
    if (n <= 0) return;
    if (n > offer) {
        t_out("|12You can't add that many.|07\n");
        return;
    }

    db_lock();
    player_rec& q = cur();
    // Priced again from the holds fitted now: another node may have changed them or the credits.
    const int64_t price = holds_price(q.holds, n, shop_at_shipyard);
    const bool ok = q.in_use && price <= q.credits && q.holds + n <= hull_of(q).max_holds;
    if (ok) {
        q.credits = static_cast<int32_t>(q.credits - price);
        q.holds = static_cast<int32_t>(q.holds + n);
        db_dirty_pl(me);
    }
    db_unlock();
    if (ok)
        t_printf("|11%ld holds installed for %s credits.|07\n", static_cast<long>(n), commas(price));
    else
        t_out(situation_changed);
}

void buy_units(const unit_item& item) {
    const player_rec& p = cur();
    const int64_t unit = prices_at(shop_at_shipyard).*item.price;
    const int64_t offer = std::min(nonneg(p.credits) / unit, room_under(hull_of(p).*item.max, p.*item.count));
    t_printf("|05How many %s do you want |07[|14%s|07]? ", item.plural, commas(offer));
    int64_t n = offer;
    read_num(&n, unit_digits);
    if (n <= 0) return;
    if (n > offer) {
        t_out("|12You can't take that many.|07\n");
        return;
    }

    db_lock();
    player_rec& q = cur();
    const int64_t price = n * unit;
    // The hull's maximum is checked again too: nothing may load past it.
    const bool ok = q.in_use && price <= q.credits && n <= room_under(hull_of(q).*item.max, q.*item.count);
    if (ok) {
        q.credits = static_cast<int32_t>(q.credits - price);
        q.*item.count = static_cast<int32_t>(q.*item.count + n);
        db_dirty_pl(me);
    }
    db_unlock();
    // No confirmation: the menu drawn next shows the new count.
    if (!ok) t_out(situation_changed);
}

void buy_fighters() { buy_units(fighters_item); }
void buy_shields() { buy_units(shields_item); }

constexpr menu_item shop_items[] = {
    {'A', buy_holds}, {'B', buy_fighters}, {'C', buy_shields}, {'Q', menu_close}, {'\r', menu_close},
};

}  // namespace

int64_t hold_price(int32_t fitted, int at_shipyard) {
    const price_list& pl = prices_at(at_shipyard);
    return (pl.hold_step * nonneg(fitted) + pl.hold_base) / pl.hold_divisor;
}

int64_t holds_price(int32_t fitted, int64_t n, int at_shipyard) {
    int64_t total = 0;
    for (int64_t k = 0; k < n; k++) total += hold_price(clamp32(int64_t{fitted} + k), at_shipyard);
    return total;
}

int32_t holds_affordable(int32_t fitted, int64_t room, int64_t credits, int at_shipyard) {
    int64_t n = 0, total = 0;
    while (n < room) {
        total += hold_price(clamp32(int64_t{fitted} + n), at_shipyard);
        if (total > credits) break;
        n++;
    }
    return clamp32(n);
}

void class0_shop(int at_shipyard) {
    if (!db_player_ok(me)) return;
    const int outer = shop_at_shipyard;  // a shop is never opened inside another, but be safe
    shop_at_shipyard = at_shipyard ? 1 : 0;
    menu_run(shop_items, nullptr, draw_shop);
    shop_at_shipyard = outer;
}
