// The haggle over one deal: the port's terms, each kind of offer and what it earns,
// and the numbers of trader and port after the deal.
#include <vector>

#include "ports_fixture.h"

namespace {

TEST(haggle_terms, margin_limit_and_walk_away_points) {
    struct row {
        int64_t base;
        int32_t percent;
        int port_buys;
        // The margin is the percentage of base, cut to a whole number but at least 1: 350 at 5% is
        // 17.5, so 17. It is added where the port buys and taken off where it sells, which gives
        // the limit. The walk-away points in these rows lie beyond the limit by a tenth of it plus
        // twice the margin: 367 + 36 + 34 = 437, and 466 - 46 - 48 = 372.
        int64_t margin, limit, walk_away;
    } rows[] = {
        // A price of 10 for one unit: any percent rounds to nothing, so the port moves by one.
        {10, 3, 1, 1, 11, 14},
        {10, 9, 1, 1, 11, 14},
        {10, 3, 0, -1, 9, 7},
        {10, 9, 0, -1, 9, 7},
        {350, 5, 1, 17, 367, 437},
        {490, 5, 0, -24, 466, 372},
        {1000, 9, 1, 90, 1090, 1379},
        {1000, 9, 0, -90, 910, 639},
        // 76 a unit for 99,999,999 units: far past 32 bits, no overflow.
        {7599999924, 9, 1, 683999993, 8283999917, 10480399894},
        {7599999924, 9, 0, -683999993, 6915999931, 4856399952},
    };
    for (const row& r : rows) {
        // The third argument sets the sign: with 1 the port pays, so its limit lies above base;
        // with 0 it is paid, and the limit lies below.
        haggle_terms h = haggle_terms_of(r.base, r.percent, r.port_buys);
        EXPECT_EQ(h.base, r.base);
        EXPECT_EQ(h.margin, r.margin) << r.base << " at " << r.percent << "%";
        EXPECT_EQ(h.limit, r.limit) << r.base << " at " << r.percent << "%";
        EXPECT_EQ(h.walk_away, r.walk_away) << r.base << " at " << r.percent << "%";
    }
}

// One scripted deal: the first fields set up the port and the trader, the middle ones are typed or
// drawn, and the last three are what must come out.
struct haggle_row {
    const char* what;
    int8_t port_class;
    int c;
    int direction;          // 1 the trader sells to the port, 0 he buys from it
    int32_t stock;          // the port's stock (demand where it buys) of c, of 1000
    // Checked against port_price before the deal starts. If the pricing changes, the row fails
    // there instead of in every amount worked out from it.
    int32_t unit;           // the unit price that stock makes
    const char* quantity;   // typed at the quantity prompt
    int32_t n;
    int32_t percent;        // the margin the port draws
    // An empty string is a bare Enter and accepts the port's current offer. The number of entries
    // must equal the number of offer prompts shown, so a row also fixes how long the talk lasts.
    std::vector<std::string> offers;  // typed at the offer prompts, each with Enter
    int64_t price;          // agreed price; -1 no deal
    // Taking the port's offer earns 1 point, or nothing below ten units. A price the trader names
    // himself earns more the nearer it is to the limit: 360 lies 10 of the 17 credits along the
    // way and earns 3, 470 lies 20 of 24 and earns 4, and the limit itself earns 5 even for one
    // unit.
    int32_t experience;     // experience gained
    const char* shown;      // a line the caller must have seen
};

using haggle = port_game;

TEST_F(haggle, offers_outcomes_experience_and_numbers_after_the_deal) {
    // The counter-offers in these rows move half of the remaining way to the limit, cut to a whole
    // number, plus one: 350 + 8 + 1 = 359 when selling and 490 - 12 - 1 = 477 when buying.
    // Repeated from 359 this gives 364 and then 366, the fourth and last price offered. For a
    // single unit the first step already reaches the limit.
    const haggle_row rows[] = {
        // Selling 10 fuel ore at 35: opening 350, limit 367, insult above 437.
        {"opening offer taken", 1, 0, 1, 1000, 35, "10\r", 10, 5, {""}, 350, 1, "We'll buy them for 350 credits."},
        {"nine units earn nothing", 1, 0, 1, 1000, 35, "9\r", 9, 5, {""}, 315, 0, "Agreed, 9 units."},
        {"asking the limit", 1, 0, 1, 1000, 35, "10\r", 10, 5, {"367"}, 367, 5,
         "\"A pleasure doing business with you.\"\nand you receive 5 experience points.\n"},
        {"asking less than offered", 1, 0, 1, 1000, 35, "10\r", 10, 5, {"300"}, 300, 1, "You have 10,300 credits"},
        {"insult on the first try", 1, 0, 1, 1000, 35, "10\r", 10, 5, {"438"}, -1, 0,
         "\"You insult us, trader!  Come back when you're serious.\"\n"},
        {"the insult line itself draws a counter", 1, 0, 1, 1000, 35, "10\r", 10, 5, {"437", ""}, 359, 1,
         "\"We're not interested in that price.\"\nWe'll buy them for 359 credits.\n"},
        {"counter, then a price inside the limit", 1, 0, 1, 1000, 35, "10\r", 10, 5, {"437", "360"}, 360, 3,
         "and you receive 3 experience points."},
        {"four counters end the talk", 1, 0, 1, 1000, 35, "10\r", 10, 5, {"400", "400", "400", "400"}, -1, 0,
         "We'll buy them for 366 credits.\nYour offer [366] ? 400\n\"We're not interested in that price.\"\n"
         "\"We've wasted enough time.  No deal.\"\n"},
        {"zero cancels", 1, 0, 1, 1000, 35, "10\r", 10, 5, {"0"}, -1, 0, "Deal cancelled.\n"},
        {"a negative offer cancels", 1, 0, 1, 1000, 35, "10\r", 10, 5, {"-5"}, -1, 0, "Deal cancelled.\n"},
        // Buying 10 equipment at 49: opening 490, limit 466, charity below 372.
        {"asking price taken", 1, 2, 0, 1000, 49, "10\r", 10, 5, {""}, 490, 1, "We'll sell them for 490 credits."},
        {"offering the limit", 1, 2, 0, 1000, 49, "10\r", 10, 5, {"466"}, 466, 5, "and you receive 5 experience points."},
        {"offering more than asked", 1, 2, 0, 1000, 49, "10\r", 10, 5, {"500"}, 500, 1, "You have 9,500 credits"},
        {"charity on the first try", 1, 2, 0, 1000, 49, "10\r", 10, 5, {"371"}, -1, 0,
         "\"Do we look like a charity?  Out!\"\n"},
        {"the charity line itself draws a counter", 1, 2, 0, 1000, 49, "10\r", 10, 5, {"372", ""}, 477, 1,
         "\"We can't accept that.\"\nWe'll sell them for 477 credits.\n"},
        {"counter, then a price above the limit", 1, 2, 0, 1000, 49, "10\r", 10, 5, {"372", "470"}, 470, 4,
         "and you receive 4 experience points."},
        {"four counters end the purchase", 1, 2, 0, 1000, 49, "10\r", 10, 5, {"400", "400", "400", "400"}, -1, 0,
         "We'll sell them for 468 credits.\nYour offer [468] ? 400\n\"We can't accept that.\"\n"
         "\"We've wasted enough time.  No deal.\"\n"},
        // One unit: the percent rounds to nothing and the port moves by one credit.
        {"one unit sold at the limit", 1, 0, 1, 10, 23, "1\r", 1, 4, {"24"}, 24, 5, "and you receive 5 experience points."},
        {"one unit, insult", 1, 0, 1, 10, 23, "1\r", 1, 4, {"29"}, -1, 0, "You insult us"},
        {"one unit, counter to the limit", 1, 0, 1, 10, 23, "1\r", 1, 4, {"28", ""}, 24, 0,
         "We'll buy them for 24 credits."},
        {"one unit bought at the limit", 4, 0, 0, 1000, 21, "1\r", 1, 4, {"20"}, 20, 5, "and you receive 5 experience points."},
        {"one unit, charity", 4, 0, 0, 1000, 21, "1\r", 1, 4, {"15"}, -1, 0, "Do we look like a charity?"},
        {"one unit, counter to the limit", 4, 0, 0, 1000, 21, "1\r", 1, 4, {"16", ""}, 20, 0,
         "We'll sell them for 20 credits."},
    };
    for (const haggle_row& r : rows) {
        SCOPED_TRACE(r.what);
        sector_rec& s = port(here, r.port_class, "Trader Joe");
        s.port_stock[r.c] = r.stock;
        player_rec& p = trader(0, "Ripley", "Nostromo");
        // Enough room that the ten units, not the free holds, set the quantity in the purchase
        // rows.
        p.holds = 200;
        p.cargo[r.c] = r.direction == 1 ? 50 : 0;
        p.experience = 100;
        ASSERT_EQ(port_price(here, r.c, r.direction == 0), r.unit);
        // Both copies are taken after the whole setup and just before the deal, so each difference
        // found later is the deal's doing.
        const player_rec before_p = p;
        const sector_rec before_s = s;

        std::string keys = r.quantity;
        for (const std::string& o : r.offers) keys += o + "\r";
        // Sets the percentage the port draws for this one deal; without a fixed draw the limit and
        // the amounts in the rows would vary.
        scripted_draws margin{r.percent};
        std::string seen = play(keys, [&] { trade_commodity(here, r.c, r.direction); });

        EXPECT_NE(seen.find(r.shown), std::string::npos) << seen;
        EXPECT_EQ(occurrences(seen, "Your offer ["), static_cast<int>(r.offers.size())) << seen;
        // The records are looked up again in the database, so the checks see what the game now
        // holds.
        const player_rec& q = db.players[0];
        const sector_rec& t = db.sectors[here];
        // Without a deal both records must be the same byte for byte, which includes the port's
        // docking log, and the closing line with credits and holds may not appear.
        if (r.price < 0) {
            EXPECT_EQ(memcmp(&q, &before_p, sizeof q), 0) << "the trader changed without a deal";
            EXPECT_EQ(memcmp(&t, &before_s, sizeof t), 0) << "the port changed without a deal";
            EXPECT_EQ(seen.find(" empty cargo holds."), std::string::npos) << seen;
            continue;
        }
        // One sign serves both directions. Selling 10 at 350 gives the trader 350 credits and
        // takes 10 units from his cargo, while the port pays 350; in a purchase all three turn
        // round.
        int64_t sign = r.direction == 1 ? 1 : -1;  // + for the trader when he sells
        EXPECT_EQ(q.credits, before_p.credits + sign * r.price);
        EXPECT_EQ(q.cargo[r.c], before_p.cargo[r.c] - sign * r.n);
        EXPECT_EQ(q.experience, before_p.experience + r.experience);
        EXPECT_EQ(t.port_credits, before_s.port_credits - sign * r.price);
        // The stock falls in both directions, because for goods the port buys this number is its
        // remaining demand, which a sale to it uses up.
        EXPECT_EQ(t.port_stock[r.c], before_s.port_stock[r.c] - r.n);
        // A settled deal also logs the trader at the port, as number 1 for slot 0.
        EXPECT_EQ(t.port_last_docked, 1);
        EXPECT_EQ(q.alignment, before_p.alignment);
        EXPECT_NE(seen.find("You have " + std::string(commas(q.credits)) + " credits and " +
                            std::to_string(holds_free(q)) + " empty cargo holds.\n"),
                  std::string::npos)
            << seen;
        // A gain of a single point is added without a word; the message starts at two.
        if (r.experience <= 1) {
            EXPECT_EQ(seen.find("experience point"), std::string::npos) << seen;
        }
    }
}

TEST_F(haggle, a_deal_reads_exactly_so) {
    me_rec().cargo[0] = 50;
    me_rec().holds = 200;
    me_rec().experience = 100;
    scripted_draws margin{5};
    // 437 is exactly the walk-away point, which is still answered with a counter-offer; 438 would
    // end the talk. The counter is 359, and 360 lies inside the limit of 367, so it is accepted at
    // once.
    std::string seen = play("10\r437\r360\r", [] { trade_commodity(here, 0, 1); });
    EXPECT_EQ(seen,
              "We are buying up to 1,000.  You have 50 in your holds.\n"
              "How many holds of Fuel Ore do you want to sell [50]? 10\n"
              "Agreed, 10 units.\n"
              "We'll buy them for 350 credits.\n"
              "Your offer [350] ? 437\n"
              "\"We're not interested in that price.\"\n"
              "We'll buy them for 359 credits.\n"
              "Your offer [359] ? 360\n"
              "\"A pleasure doing business with you.\"\n"
              "and you receive 3 experience points.\n"
              "You have 10,360 credits and 160 empty cargo holds.\n");
}

TEST_F(haggle, the_psychic_probe_names_the_limit_of_an_agreed_deal_only) {
    me_rec().cargo[0] = 50;
    me_rec().psychic_probe = 1;
    scripted_draws margins{5, 5, 5};  // one for each deal
    std::string seen = play("10\r\r", [] { trade_commodity(here, 0, 1); });
    EXPECT_NE(seen.find("Your offer [350] ? \nYour Psychic Probe reports the port's highest price was 367.\n"
                        "You have 10,350 credits"),
              std::string::npos)
        << seen;
    // The second deal goes the other way: ten units of equipment at 49 open at 490, and the 5%
    // margin puts the lowest price at 466.
    seen = play("10\r\r", [] { trade_commodity(here, 2, 0); });
    EXPECT_NE(seen.find("Your Psychic Probe reports the port's lowest price was 466.\n"), std::string::npos) << seen;
    // 999 is far above the walk-away point, so the port ends the talk. The limit must then stay
    // hidden, or a trader could learn it from a failed deal and come back with it.
    seen = play("10\r999\r", [] { trade_commodity(here, 0, 1); });
    EXPECT_EQ(seen.find("Psychic Probe"), std::string::npos) << seen;
}

TEST_F(haggle, quantities_the_port_and_the_trader_allow) {
    struct row {
        const char* what;
        int direction;
        // The most that can be traded is the smallest of what the rules allow: cargo and demand
        // when selling; stock, free holds and credits when buying. 1,000 credits at 49 pay for 20
        // units, and 90 of 100 holds filled leave room for 10.
        int32_t cargo, holds, credits, stock;
        // No row gets as far as an offer, so no margin is scripted. Asking for more than the most
        // ends the deal instead of being cut down to it, and a lone minus sign counts as zero.
        const char* keys;
        const char* expect;  // exactly what the caller sees
    } rows[] = {
        {"nothing to sell: not a word", 1, 0, 100, 1000, 1000, "", ""},
        {"the port wants no more: not a word", 1, 50, 100, 1000, 0, "", ""},
        {"the most to sell is the smaller of cargo and demand", 1, 50, 100, 1000, 30, "99\r",
         "We are buying up to 30.  You have 50 in your holds.\n"
         "How many holds of Fuel Ore do you want to sell [30]? 99\nYou can only trade 30.\n"},
        {"zero ends the deal silently", 1, 50, 100, 1000, 1000, "0\r",
         "We are buying up to 1,000.  You have 50 in your holds.\n"
         "How many holds of Fuel Ore do you want to sell [50]? 0\n"},
        {"no credits: can't afford any", 0, 0, 100, 0, 1000, "",
         "We are selling up to 1,000, but you can't afford any.\n"},
        {"no free holds: not a word", 0, 100, 100, 1000, 1000, "", ""},
        {"nothing on offer: not a word", 0, 0, 100, 1000, 0, "", ""},
        {"the most to buy is what the credits pay for", 0, 0, 100, 1000, 1000, "21\r",
         "We are selling up to 1,000.  You have 0 in your holds.\n"
         "How many holds of Equipment do you want to buy [20]? 21\nYou can only trade 20.\n"},
        {"the most to buy is the free holds", 0, 90, 100, 100000, 1000, "-\r",
         "We are selling up to 1,000.  You have 90 in your holds.\n"
         "How many holds of Equipment do you want to buy [10]? -\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Fuel ore, index 0, is what a class 1 port buys, and equipment, index 2, is what it
        // sells; the direction therefore picks the commodity here and in the lines below.
        port(here, 1, "Trader Joe").port_stock[r.direction == 1 ? 0 : 2] = r.stock;
        player_rec& p = trader(0, "Ripley", "Nostromo");
        p.cargo[r.direction == 1 ? 0 : 2] = r.cargo;
        p.holds = r.holds;
        p.credits = r.credits;
        const player_rec before = p;
        std::string seen = play(r.keys, [&] { trade_commodity(here, r.direction == 1 ? 0 : 2, r.direction); });
        EXPECT_EQ(seen, r.expect);
        // Neither a refusal nor a silent end may touch the trader's record.
        EXPECT_EQ(memcmp(&db.players[0], &before, sizeof before), 0);
    }
}

TEST_F(haggle, an_empty_quantity_takes_the_most) {
    me_rec().cargo[1] = 40;
    scripted_draws margin{5};
    // The first Enter takes the suggested quantity, here all 40 units since the port wants more
    // than that, and the second accepts the opening offer.
    std::string seen = play("\r\r", [] { trade_commodity(here, 1, 1); });
    EXPECT_NE(seen.find("Agreed, 40 units."), std::string::npos) << seen;
    EXPECT_EQ(me_rec().cargo[1], 0);
}

TEST_F(haggle, a_deal_the_wrong_way_round_or_at_no_port_is_nothing) {
    // Gives the trader something to sell, so that the silence below comes from the direction of
    // the deal and not from empty holds.
    me_rec().cargo[2] = 10;
    // Class 1 sells equipment, so it cannot buy it, and it buys fuel ore, so it cannot sell it.
    EXPECT_EQ(play("", [] { trade_commodity(here, 2, 1); }), "");
    EXPECT_EQ(play("", [] { trade_commodity(here, 0, 0); }), "");
    sec().port_destroyed = 1;
    // Again there is cargo to sell; only the destroyed port can be the reason for refusing.
    me_rec().cargo[0] = 10;
    EXPECT_EQ(play("", [] { trade_commodity(here, 0, 1); }), "");
    // Sector 0 has no port, and commodity 3 in the next check lies past the last index, 2. Both
    // must be turned away before they are used to look anything up.
    EXPECT_EQ(play("", [] { trade_commodity(0, 0, 1); }), "");
    EXPECT_EQ(play("", [] { trade_commodity(here, 3, 1); }), "");
}

TEST_F(haggle, products_past_32_bits_saturate_what_is_stored) {
    player_rec& p = me_rec();
    // 2,000,000,000 is still below INT32_MAX, 2,147,483,647, so the stored numbers are valid and
    // only the products computed from them go past 32 bits.
    p.holds = 2000000000;
    p.cargo[0] = 2000000000;
    p.credits = 0;
    sec().port_stock[0] = 2000000000;
    sec().port_max[0] = 2000000000;
    sec().port_credits = 50000;
    scripted_draws margins{5, 5};  // one for each deal
    // 99,999,999 units at 35 come to 3,499,999,965 credits.
    std::string seen = play("99999999\r\r", [] { trade_commodity(here, 0, 1); });
    EXPECT_NE(seen.find("We'll buy them for 3,499,999,965 credits."), std::string::npos) << seen;
    // The sale is worth more than the field can hold, so the credits stop at the top instead of
    // wrapping to a negative number.
    EXPECT_EQ(p.credits, INT32_MAX);
    EXPECT_EQ(sec().port_credits, 0);  // the vault pays what it has and stops at nothing
    EXPECT_EQ(p.cargo[0], 2000000000 - 99999999);
    EXPECT_EQ(sec().port_stock[0], 2000000000 - 99999999);

    // Buying with every credit there is into a vault near the top.
    p.cargo[0] = 0;
    sec().port_stock[2] = 2000000000;
    sec().port_max[2] = 2000000000;
    // Leaves room for just 10 more credits, so the payment overshoots the top and the vault has to
    // stop there.
    sec().port_credits = INT32_MAX - 10;
    seen = play("\r\r", [] { trade_commodity(here, 2, 0); });
    // Cut to a whole number this is 43,826,196 units. They cost 2,147,483,604 credits, and the
    // trader keeps the remaining 43.
    int32_t units = INT32_MAX / 49;
    EXPECT_NE(seen.find("Agreed, " + std::string(commas(units)) + " units."), std::string::npos) << seen;
    EXPECT_EQ(p.credits, INT32_MAX - int64_t{49} * units);
    EXPECT_EQ(p.cargo[2], units);
    EXPECT_EQ(sec().port_credits, INT32_MAX);
}

// The other node acts while this one waits at its first offer prompt, then the
// caller accepts the port's offer.
class haggle_race : public port_game {
protected:
    // The hook is a static function without arguments and has no object of its own; it finds the
    // running test through this pointer, which race() sets before it installs the hook.
    static haggle_race* self;
    std::function<void()> other_edit;
    // Counts the calls of the hook. A test that expects 1 also proves that the session went idle
    // exactly once, at the offer prompt.
    int acted = 0;

    static void hook() {
        // Only the first idle moment triggers the other node; later calls return at once, so the
        // change is made a single time.
        if (self->acted++) return;
        // The order matters: the other node's change must be finished before the Enter is typed,
        // because that key settles the deal.
        other_node(self->dir.path, self->other_edit);
        self->type("\r");
    }
    // Plays one deal with keys for the quantity only. The input then runs out at the first offer
    // prompt, where the idle hook makes the other node's change and types the Enter that accepts
    // the opening offer.
    std::string race(const char* quantity_keys, int c, int direction) {
        self = this;
        acted = 0;
        t_idle_hook = hook;
        scripted_draws margin{5};
        return play(quantity_keys, [&] { trade_commodity(here, c, direction); });
    }
};
haggle_race* haggle_race::self = nullptr;

TEST_F(haggle_race, a_deal_falls_through_when_another_node_changed_what_it_rests_on) {
    // Before the other node acts: demand and stock 1,000 of each, a vault of 50,000;
    // the trader has 50 fuel ore, 10,000 credits and 100 holds, and trades 10 units.
    struct row {
        const char* what;
        int c, direction;
        // Run as the other node. Each edit leaves less than a trade of 10 units needs: a demand of
        // 5, a stock of 9, 100 credits for a price of 490, 5 free holds (50 ore and 45 organics in
        // 100), 9 units of cargo, or no port at all. The changed record is marked dirty as part of
        // the edit.
        std::function<void()> edit;
        int32_t stock, cargo, credits;  // of commodity c, as the other node leaves them
    } rows[] = {
        {"another trader sold the last demand", 0, 1,
         [] { db.sectors[here].port_stock[0] = 5; db_dirty_sec(here); }, 5, 50, 10000},
        {"another trader bought the stock", 2, 0,
         [] { db.sectors[here].port_stock[2] = 9; db_dirty_sec(here); }, 9, 0, 10000},
        {"the trader's credits went elsewhere", 2, 0,
         [] { db.players[0].credits = 100; db_dirty_pl(0); }, 1000, 0, 100},
        {"the trader's holds filled", 2, 0,
         [] { db.players[0].cargo[1] = 45; db_dirty_pl(0); }, 1000, 0, 10000},
        {"the trader's cargo went elsewhere", 0, 1,
         [] { db.players[0].cargo[0] = 9; db_dirty_pl(0); }, 1000, 9, 10000},
        {"the port was destroyed", 0, 1,
         [] { db.sectors[here].port_destroyed = 1; db_dirty_sec(here); }, 1000, 50, 10000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        port(here, 1, "Trader Joe");
        trader(0, "Ripley", "Nostromo").cargo[0] = 50;
        // The other node works from the game files, so the fresh port and trader have to be in
        // them before the race starts.
        save();
        other_edit = r.edit;
        std::string seen = race("10\r", r.c, r.direction);
        EXPECT_EQ(acted, 1);
        EXPECT_NE(seen.find("The deal fell through.\n"), std::string::npos) << seen;
        EXPECT_EQ(seen.find(" empty cargo holds."), std::string::npos) << seen;
        // Only the other node's change is in the game; this node's deal left no trace.
        db_close();
        // Read back from the files, so a deal that was undone only in memory, or written before it
        // was found to be void, would show up here.
        ASSERT_EQ(db_open(dir.path.c_str()), 0);
        const sector_rec& s = db.sectors[here];
        const player_rec& p = db.players[0];
        EXPECT_EQ(s.port_stock[r.c], r.stock);
        EXPECT_EQ(s.port_credits, 50000);
        // A deal that fell through may not log the trader at the port either.
        EXPECT_EQ(s.port_last_docked, 0);
        EXPECT_EQ(p.cargo[r.c], r.cargo);
        EXPECT_EQ(p.credits, r.credits);
        EXPECT_EQ(p.experience, 0);
    }
}

TEST_F(haggle_race, a_deal_settles_on_numbers_another_node_changed_elsewhere) {
    port(here, 1, "Trader Joe");
    trader(0, "Ripley", "Nostromo").cargo[0] = 50;
    save();
    // Another trader sells organics here meanwhile: the fuel ore deal still stands
    // and neither change is lost.
    other_edit = [] {
        // Changes only organics and the vault. The demand for fuel ore that this deal rests on
        // stays as it was, so the deal still has to go through.
        db.sectors[here].port_stock[1] -= 20;
        db.sectors[here].port_credits -= 800;
        db_dirty_sec(here);
    };
    std::string seen = race("10\r", 0, 1);
    EXPECT_NE(seen.find("You have 10,350 credits"), std::string::npos) << seen;
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    // Both nodes wrote to the same port record, and both changes must be in it. The vault shows it
    // best: 50,000 - 800 - 350 = 48,850. Writing back the copy read before the wait would restore
    // the other node's 20 organics and 800 credits.
    EXPECT_EQ(db.sectors[here].port_stock[0], 990);
    EXPECT_EQ(db.sectors[here].port_stock[1], 980);
    EXPECT_EQ(db.sectors[here].port_credits, 50000 - 800 - 350);
    EXPECT_EQ(db.players[0].cargo[0], 40);
    EXPECT_EQ(db.players[0].credits, 10350);
}

}  // namespace
