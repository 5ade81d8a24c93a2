// The shop for holds, fighters and shields: its two price lists, the offers the
// trader's credits and hull allow, and what a purchase changes.
#include "ports_fixture.h"

namespace {

// Tests the shop on two levels. The table tests call the price and offer functions directly; the
// others run class0_shop with typed keys and check the captured screen and the trader's record.
// The argument 0 or 1 chooses between the port's prices and the shipyard's. Those tests set up the
// record behind me_rec(), run the shop and read the record again, and the last one changes it
// between the offer and the answer.
TEST(shop_prices, each_hold_is_priced_by_the_holds_fitted_before_it) {
    struct row {
        int32_t fitted;
        int at_shipyard;
        int64_t next;        // the next hold
        int64_t two;         // the next two together
    } rows[] = {
        {0, 0, 250, 250 + 260},      {20, 0, 450, 450 + 460},     {74, 0, 990, 990 + 1000},
        {0, 1, 375, 375 + 390},      {20, 1, 675, 675 + 690},     {1, 1, 390, 390 + 405},
        {21, 1, 690, 690 + 705},     {-5, 0, 250, 250 + 260},  // a damaged count prices as none
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.fitted << " holds, shipyard " << r.at_shipyard);
        // A hold costs 250 credits plus 10 for each one already fitted, and half as much again at
        // the shipyard: with 20 fitted, 450 or 675.
        EXPECT_EQ(hold_price(r.fitted, r.at_shipyard), r.next);
        if (r.fitted >= 0) {
            EXPECT_EQ(holds_price(r.fitted, 2, r.at_shipyard), r.two);
        }
        EXPECT_EQ(holds_price(r.fitted, 0, r.at_shipyard), 0);
    }
}

// Rows one credit apart fix the edges: 910 credits buy two holds, 909 buy one, and 449 none, as
// the first costs 450. Room caps the count whatever the credits, and a debt gives 0, not a
// negative offer.
TEST(shop_prices, the_offer_is_what_the_credits_pay_for_one_by_one_within_the_room) {
    struct row {
        int32_t fitted;
        int64_t room;
        int64_t credits;
        int at_shipyard;
        int32_t offer;
    } rows[] = {
        {20, 55, 1000, 0, 2},  // 450 + 460 = 910; a third would make 1,380
        {20, 55, 910, 0, 2},   {20, 55, 909, 0, 1}, {20, 55, 449, 0, 0},
        {20, 1, 100000, 0, 1},  // the room ends it
        {20, 0, 100000, 0, 0},  // a full ship
        {20, 55, 1365, 1, 2},  // 675 + 690
        {20, 55, 1364, 1, 1},  {20, 55, -5, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.fitted << " holds, room " << r.room << ", " << r.credits << " cr");
        EXPECT_EQ(holds_affordable(r.fitted, r.room, r.credits, r.at_shipyard), r.offer);
    }
}

// Puts the trader at a Class 0 port with 1,000 credits, so that his first offer is 2 holds: 450 +
// 460 = 910, and a third at 470 is out of reach.
class shop : public port_game {
protected:
    void SetUp() override {
        port_game::SetUp();
        port(here, 0, "Sol Outfitters");
        player_rec& p = me_rec();
        p.holds = 20;  // a Merchant Cruiser: 75 holds, 2,500 fighters, 400 shields at most
        p.credits = 1000;
        save();
    }
};

TEST_F(shop, reads_exactly_so_and_buys_holds_at_the_port_prices) {
    // A picks the holds, the first Enter takes the offer in brackets, and the second, at the item
    // prompt, leaves the shop.
    std::string seen = play("A\r\r", [] { class0_shop(0); });
    const char* menu_20 =
        "\nSol Outfitters - commodities and equipment\n"
        "<A> Cargo holds      450 cr each  (you have 20 of 75 max)\n"
        "<B> Fighters         200 cr each  (you have 0 of 2,500 max)\n"
        "<C> Shields          150 cr each  (you have 0 of 400 max)\n"
        "<Q> Leave              You have 1,000 credits.\n"
        "Which item? ";
    EXPECT_EQ(seen, std::string(menu_20) + "A\nHow many holds do you want to buy [2]? \n2 holds installed for 910 credits.\n" +
                        "\nSol Outfitters - commodities and equipment\n"
                        "<A> Cargo holds      470 cr each  (you have 22 of 75 max)\n"
                        "<B> Fighters         200 cr each  (you have 0 of 2,500 max)\n"
                        "<C> Shields          150 cr each  (you have 0 of 400 max)\n"
                        "<Q> Leave              You have 90 credits.\n"
                        "Which item? \n");
    EXPECT_EQ(me_rec().holds, 22);
    EXPECT_EQ(me_rec().credits, 90);
}

TEST_F(shop, the_shipyard_sells_its_surplus_dearer) {
    me_rec().credits = 10000;
    std::string seen = play("A1\rB10\rC\rQ", [] { class0_shop(1); });
    EXPECT_TRUE(seen.starts_with("\nShipyard surplus - commodities and equipment\n"
                                 "<A> Cargo holds      675 cr each  (you have 20 of 75 max)\n"
                                 "<B> Fighters         300 cr each  (you have 0 of 2,500 max)\n"
                                 "<C> Shields          225 cr each  (you have 0 of 400 max)\n"))
        << seen;
    // The offer is 13 because 13 holds from 675 up in steps of 15 come to 9,945, and a fourteenth
    // at 870 would pass 10,000.
    EXPECT_NE(seen.find("How many holds do you want to buy [13]? 1\n1 holds installed for 675 credits.\n"),
              std::string::npos)
        << seen;
    // 10,000 - 675 = 9,325 buys 31 fighters; after 10 of them 6,325 buys 28 shield points.
    EXPECT_NE(seen.find("How many fighters do you want [31]? 10\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("How many shield points do you want [28]? \n"), std::string::npos) << seen;
    const player_rec& p = me_rec();
    EXPECT_EQ(p.holds, 21);
    EXPECT_EQ(p.fighters, 10);
    EXPECT_EQ(p.shields, 28);
    EXPECT_EQ(p.credits, 10000 - 675 - 3000 - 28 * 225);
}

TEST_F(shop, the_offer_stops_at_the_hull_maximum_and_more_is_refused) {
    player_rec& p = me_rec();
    p.credits = 1000000;
    p.holds = 74;
    p.fighters = 2490;
    p.shields = 400;
    save();
    // Holds and fighters are tried one past the offer, bought with Enter, then tried again at the
    // maximum; shields start there. A refusal returns to the menu, so one run covers the series.
    std::string seen = play("A2\rA\rA1\rB11\rB\rB1\rC1\r\r", [] { class0_shop(0); });
    for (const char* step : {
             "How many holds do you want to buy [1]? 2\nYou can't add that many.\n",
             "How many holds do you want to buy [1]? \n1 holds installed for 990 credits.\n",
             "How many holds do you want to buy [0]? 1\nYou can't add that many.\n",
             "How many fighters do you want [10]? 11\nYou can't take that many.\n",
             "How many fighters do you want [10]? \n",
             "How many fighters do you want [0]? 1\nYou can't take that many.\n",
             "How many shield points do you want [0]? 1\nYou can't take that many.\n",
         })
        EXPECT_NE(seen.find(step), std::string::npos) << step << "\n" << seen;
    EXPECT_EQ(p.holds, 75);
    EXPECT_EQ(p.fighters, 2500);
    EXPECT_EQ(p.shields, 400);
    EXPECT_EQ(p.credits, 1000000 - 990 - 2000);
}

TEST_F(shop, no_credits_or_a_cancelled_count_buys_nothing) {
    me_rec().credits = 100;
    save();
    // A copy by value for the byte comparison at the end, which also catches a change in a field
    // that no check names.
    const player_rec before = me_rec();
    // 100 credits are below each unit price, so Enter takes an offer of 0. A typed 0 or -3 also
    // cancels, without the refusal that a count above the offer gets.
    std::string seen = play("A\rB\rC0\rB-3\rQ", [] { class0_shop(0); });
    EXPECT_NE(seen.find("How many holds do you want to buy [0]? \n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("How many fighters do you want [0]? \n"), std::string::npos) << seen;
    // One prompt at the start and one after each of the four tries.
    EXPECT_EQ(occurrences(seen, "Which item? "), 5);
    EXPECT_EQ(seen.find("You can't"), std::string::npos) << seen;
    EXPECT_EQ(memcmp(&me_rec(), &before, sizeof before), 0);
}

TEST_F(shop, a_purchase_rests_on_the_credits_and_holds_in_the_files_at_the_time) {
    // Offered 2 holds for 910 credits, the trader answers only after another node
    // has left him 500 credits: the purchase is refused and nothing is spent.
    me_rec().credits = 910;
    save();
    auto spend = [] {
        db.players[0].credits = 500;
        db_dirty_pl(0);
    };
    // The change falls between the two sets of keys, while the count prompt waits. 500 credits
    // would still pay for one hold at 450, yet the order for two is refused whole, not cut down.
    std::string seen = play_race("A", spend, "\rQ", [] { class0_shop(0); });
    EXPECT_NE(seen.find("How many holds do you want to buy [2]? \nThe situation changed - try again.\n"),
              std::string::npos)
        << seen;
    EXPECT_EQ(me_rec().credits, 500);
    EXPECT_EQ(me_rec().holds, 20);
    // Fighters bought meanwhile on another node leave no room past the maximum.
    me_rec().credits = 1000000;
    me_rec().fighters = 2000;
    save();
    auto load = [] {
        db.players[0].fighters = 2400;
        db_dirty_pl(0);
    };
    // The offer was 2,500 - 2,000 = 500. On top of 2,400 it would make 2,900, so the sale fails
    // although 100 would still fit.
    seen = play_race("B", load, "\rQ", [] { class0_shop(0); });
    EXPECT_NE(seen.find("How many fighters do you want [500]? \nThe situation changed - try again.\n"),
              std::string::npos)
        << seen;
    EXPECT_EQ(me_rec().fighters, 2400);
    EXPECT_EQ(me_rec().credits, 1000000);
}

}  // namespace
