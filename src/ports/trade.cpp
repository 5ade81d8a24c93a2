// Trading at a port: the visit's fixed order of deals, the quantity of a deal, the
// haggle over its price and the settling of it under the game lock.
#include <algorithm>

#include "db/db.h"
#include "ports/ports.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

constexpr int quantity_digits = 8;
constexpr int offer_digits = 10;
constexpr int max_offers = 4;
// The port's haggling margin is drawn from this range, in percent of the opening offer.
constexpr int32_t margin_lo = 3;
constexpr int32_t margin_hi = 9;
// A deal reached by haggling earns 1 experience point plus up to this many more,
// by how close the price came to the port's limit.
constexpr int64_t bonus_steps = 4;
// A deal of at least this many units earns 1 experience point even without haggling.
constexpr int32_t quiet_exp_units = 10;

// 1 when the sector has a working trading port that buys commodity c (port_buys_it
// 1) or sells it (port_buys_it 0).
int port_trades(int32_t sector, int c, int port_buys_it) {
    if (!db_sector_ok(sector)) return 0;
    const sector_rec& s = db.sectors[sector];
    if (s.port_class < 1 || s.port_class > 8 || s.port_destroyed) return 0;
    return port_buys(s.port_class, c) == port_buys_it;
}

// Asks how many units to trade. Returns the quantity agreed, or 0 when there is
// nothing to trade or the trader declined (its lines already printed).
int32_t ask_quantity(int32_t sector, int c, int port_buys_it) {
    db_refresh();
    if (!db_player_ok(me) || !port_trades(sector, c, port_buys_it)) return 0;
    const player_rec& p = db.players[me];
    const sector_rec& s = db.sectors[sector];

    int64_t most;
    if (port_buys_it) {
        most = std::min(p.cargo[c], s.port_stock[c]);
        if (most <= 0) return 0;
        t_printf("|07We are buying up to |15%s|07.  You have |15%s|07 in your holds.\n", commas(s.port_stock[c]),
                 commas(p.cargo[c]));
        t_printf("|05How many holds of |11%s|05 do you want to sell |07[|14%s|07]? ", comm_name[c], commas(most));
    } else {
        int32_t unit = port_price(sector, c, 1);
        int64_t affordable = unit > 0 ? p.credits / unit : 0;
        int32_t free = holds_free(p);
        most = std::min({int64_t{free}, int64_t{s.port_stock[c]}, affordable});
        if (most <= 0) {
            if (s.port_stock[c] > 0 && free > 0)
                t_printf("|07We are selling up to |15%s|07, but you can't afford any.\n", commas(s.port_stock[c]));
            return 0;
        }
        t_printf("|07We are selling up to |15%s|07.  You have |15%s|07 in your holds.\n", commas(s.port_stock[c]),
                 commas(p.cargo[c]));
        t_printf("|05How many holds of |11%s|05 do you want to buy |07[|14%s|07]? ", comm_name[c], commas(most));
    }

    int64_t n = most;
    read_num(&n, quantity_digits);
    if (n <= 0) return 0;
    if (n > most) {
        t_printf("|12You can only trade %s.|07\n", commas(most));
        return 0;
    }
    t_printf("|07Agreed, |15%s|07 units.\n", commas(n));
    return static_cast<int32_t>(n);
}

// Up to four offers against the port's terms. Returns 1 with the agreed price and
// the haggling bonus (0 when the trader took the port's offer), else 0.
int haggle(const haggle_terms& h, int port_buys_it, int64_t* price, int32_t* bonus) {
    int64_t offer = h.base;
    for (int round = 1; round <= max_offers; round++) {
        t_printf("|07We'll %s them for |14%s|07 credits.\n", port_buys_it ? "buy" : "sell", commas(offer));
        t_printf("|05Your offer |07[|14%s|07] ? ", commas(offer));
        int64_t b = offer;
        read_num(&b, offer_digits);
        if (b <= 0) {
            t_out("|12Deal cancelled.|07\n");
            return 0;
        }
        *price = b;
        if (port_buys_it) {
            if (b <= offer) {
                *bonus = 0;
                return 1;
            }
            if (b <= h.limit) {
                *bonus = static_cast<int32_t>((b - h.base) * bonus_steps / h.margin + 1);
                return 1;
            }
            if (b > h.walk_away) {
                t_out("|12\"You insult us, trader!  Come back when you're serious.\"|07\n");
                return 0;
            }
            int64_t step = (h.limit - offer) / 2;
            offer = offer + step >= h.limit ? h.limit : offer + step + 1;
            t_out("|07\"We're not interested in that price.\"\n");
        } else {
            if (b >= offer) {
                *bonus = 0;
                return 1;
            }
            if (b >= h.limit) {
                *bonus = static_cast<int32_t>((h.base - b) * bonus_steps / (h.base - h.limit) + 1);
                return 1;
            }
            if (b < h.walk_away) {
                t_out("|12\"Do we look like a charity?  Out!\"|07\n");
                return 0;
            }
            int64_t step = (offer - h.limit) / 2;
            offer = offer - step <= h.limit ? h.limit : offer - step - 1;
            t_out("|07\"We can't accept that.\"\n");
        }
    }
    t_out("|12\"We've wasted enough time.  No deal.\"|07\n");
    return 0;
}

// Moves n units and the price between trader and port under the lock, after
// checking again everything the deal was agreed on: another node may have traded
// at this port, or the trader's cargo, holds or credits changed, meanwhile.
void settle(int32_t sector, int c, int port_buys_it, int32_t n, int64_t price, int32_t bonus) {
    db_lock();
    player_rec& p = db.players[me];
    sector_rec& s = db.sectors[sector];
    bool ok = p.in_use && p.sector == sector && port_trades(sector, c, port_buys_it) && s.port_stock[c] >= n;
    if (port_buys_it)
        ok = ok && p.cargo[c] >= n;
    else
        ok = ok && holds_free(p) >= n && p.credits >= price;
    if (!ok) {
        db_unlock();
        t_out("|12The deal fell through.|07\n");
        return;
    }

    if (port_buys_it) {
        p.cargo[c] -= n;
        p.credits = clamp32(int64_t{p.credits} + price);
        // The port pays whatever its vault holds; the vault only never goes negative.
        s.port_credits = static_cast<int32_t>(std::max<int64_t>(0, int64_t{s.port_credits} - price));
    } else {
        p.cargo[c] = clamp32(int64_t{p.cargo[c]} + n);
        p.credits = static_cast<int32_t>(p.credits - price);
        s.port_credits = clamp32(int64_t{s.port_credits} + price);
    }
    // Stock is supply where the port sells and remaining demand where it buys:
    // either way the deal uses n of it.
    s.port_stock[c] -= n;
    s.port_last_docked = player_owner_code(me);
    db_dirty_sec(sector);
    db_dirty_pl(me);

    // Experience changes quietly here and is told once the lock is released.
    const int level_before = rank_level(p);
    if (bonus > 0)
        adjust_exp(me, bonus, 1);
    else if (n >= quiet_exp_units)
        adjust_exp(me, 1, 1);
    db_unlock();
    if (bonus > 0) {
        t_out("|11\"A pleasure doing business with you.\"|07\n");
        tell_exp(p, bonus, level_before);
    }
    t_printf("|07You have |15%s|07 credits and |15%d|07 empty cargo holds.\n", commas(p.credits), holds_free(p));
}

}  // namespace

haggle_terms haggle_terms_of(int64_t base, int32_t percent, int port_buys_it) {
    haggle_terms h{};
    h.base = base;
    // The margin leans the port's way: up when it pays, down when it is paid.
    int64_t m = port_buys_it ? percent * base / 100 : percent * base / -100;
    h.margin = m != 0 ? m : (port_buys_it ? 1 : -1);
    h.limit = base + h.margin;
    h.walk_away = port_buys_it ? h.limit + h.limit / 10 + 2 * h.margin : h.limit - h.limit / 10 + 2 * h.margin;
    return h;
}

void trade_commodity(int32_t sector, int c, int direction) {
    if (c < 0 || c >= ncomm) return;
    int port_buys_it = direction == 1;
    int32_t n = ask_quantity(sector, c, port_buys_it);
    if (n <= 0) return;

    int64_t base = int64_t{port_price(sector, c, !port_buys_it)} * n;
    haggle_terms h = haggle_terms_of(base, rnd_range(margin_lo, margin_hi), port_buys_it);
    int64_t price = 0;
    int32_t bonus = 0;
    if (!haggle(h, port_buys_it, &price, &bonus)) return;

    if (db.players[me].psychic_probe)
        t_printf("|13Your Psychic Probe reports the port's %s price was %s.|07\n", port_buys_it ? "highest" : "lowest",
                 commas(h.limit));
    settle(sector, c, port_buys_it, n, price, bonus);
}

void trade_session(int32_t sector) {
    if (!db_sector_ok(sector) || !db_player_ok(me)) return;
    port_report(sector);
    // Selling first, so that the credits from sales pay for purchases here.
    for (int c = 0; c < ncomm; c++)
        if (port_trades(sector, c, 1) && db.players[me].cargo[c] > 0) trade_commodity(sector, c, 1);
    for (int c = 0; c < ncomm; c++)
        if (port_trades(sector, c, 0) && db.sectors[sector].port_stock[c] > 0 && holds_free(db.players[me]) > 0)
            trade_commodity(sector, c, 0);
    t_out("\n|11You have finished trading here.|07\n");
}
