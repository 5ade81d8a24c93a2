// The shipyards: the trade-in value and what a refit keeps and cuts, the ships a
// trader may not buy, and the registration.
#include "db/sidefiles.h"
#include "stardock/stardock_internal.h"
#include "stardock_fixture.h"

namespace {

using shipyard = dock_game;

// The last line of the daily log, without its date.
std::string last_news() {
    char lines[8][news_entry_size];
    const int n = news_read(lines, 8, 1);
    if (n == 0) return "";
    const std::string line = lines[n - 1];
    // The date ends at the first space. If a line had no space, find() would give npos, npos + 1
    // wraps to 0, and the whole line would be returned.
    return line.substr(line.find(' ') + 1);
}

// Holds are filled in the order ore, organics, equipment, colonists. Type 2 has 10 holds, so 15
// ore is cut to 10 and the 5 organics find no room. On type 3 the cargo 4 + 4 + 2 takes 10 holds
// and only 2 of 9 colonists still fit. Corbomite is cut to a limit of the new type, 300 to 250
// there. A load of -5 counts as 0, so it does not make room for 15 organics where 10 fit.
TEST_F(shipyard, a_refit_cuts_cargo_in_order_and_zeroes_what_goes_with_the_old_ship) {
    struct row {
        const char* what;
        int32_t to_type;
        int32_t cargo[3], colonists, corbomite;
        int32_t want_cargo[3], want_colonists, want_corbomite;
    } rows[] = {
        {"ore first, organics get what is left", 2, {15, 5, 0}, 0, 0, {10, 0, 0}, 0, 0},
        {"all fits", 1, {5, 5, 5}, 5, 400, {5, 5, 5}, 5, 400},
        {"colonists come last", 3, {4, 4, 2}, 9, 300, {4, 4, 2}, 2, 250},
        {"equipment before colonists", 10, {0, 0, 20}, 20, 800, {0, 0, 12}, 0, 500},
        {"damaged negative loads read as empty", 2, {-5, 20, 0}, 0, 0, {0, 10, 0}, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // This is a copy, not a reference, so the refit changes a local record and the game's own
        // trader stays untouched.
        player_rec p = trader(0, "Ripley");
        p.holds = 75;
        for (int c = 0; c < 3; c++) p.cargo[c] = r.cargo[c];
        p.colonists = r.colonists;
        p.corbomite = r.corbomite;
        // Everything the refit must clear or keep starts out non-zero; otherwise the checks below
        // would pass even if the refit did nothing.
        p.fighters = 900, p.shields = 90, p.photons = 1, p.probes = 3, p.beacons = 4, p.genesis = 2;
        p.armids = 5, p.limpets = 6, p.lr_scanner = 2, p.planet_scanner = 1, p.twarp_type = 1;
        p.atomic_dets = 2, p.cloaks = 3, p.disrupters = 4, p.psychic_probe = 1, p.fed_commission = 1, p.bank = 777;
        refit_ship(p, r.to_type);
        EXPECT_EQ(p.ship_type, r.to_type);
        // The 75 holds of the old ship are not carried over; the new one starts with the number
        // its type comes with.
        EXPECT_EQ(p.holds, hull(r.to_type).init_holds);
        for (int c = 0; c < 3; c++) EXPECT_EQ(p.cargo[c], r.want_cargo[c]) << c;
        EXPECT_EQ(p.colonists, r.want_colonists);
        EXPECT_EQ(p.corbomite, r.want_corbomite);
        // One sum stands for eight counts, so a failure here shows the total left over and not
        // which field kept its value.
        EXPECT_EQ(p.fighters + p.shields + p.photons + p.probes + p.beacons + p.genesis + p.armids + p.limpets, 0);
        EXPECT_EQ(p.lr_scanner + p.planet_scanner + p.twarp_type, 0);
        // What the trader keeps through any purchase.
        EXPECT_EQ(p.atomic_dets, 2);
        EXPECT_EQ(p.cloaks, 3);
        EXPECT_EQ(p.disrupters, 4);
        EXPECT_EQ(p.psychic_probe, 1);
        EXPECT_EQ(p.fed_commission, 1);
        EXPECT_EQ(p.bank, 777);
    }
}

TEST_F(shipyard, gear_worth_more_than_the_new_ship_is_paid_out_and_enter_names_her_after_her_type) {
    player_rec& p = me_rec();
    p.holds = 30;        // 10 extra holds: 1,500
    p.fighters = 2000;   // 120,000
    // The cargo adds nothing to the trade-in value below; it is here to be cut. The Scout
    // Marauder's 10 holds take 10 of the 15 ore and none of the organics.
    p.cargo[0] = 15;
    p.cargo[1] = 5;
    save();
    // Merchant Cruiser 41,300 / 4 = 10,325 + 1,500 + 120,000 = 131,825; a Scout Marauder costs 15,950.
    const std::string seen = play("B2\rY\rQ", sd_shipyards);
    EXPECT_TRUE(contains(seen, "\nShips for sale\n 1 Merchant Cruiser        41,300 cr\n")) << seen;
    EXPECT_TRUE(contains(seen, " 5 Corporate FlagShip     163,500 cr (Corporate C.E.O. only)\n")) << seen;
    EXPECT_TRUE(contains(seen, " 9 Imperial StarShip      329,000 cr (Federal Commission required)\n")) << seen;
    EXPECT_TRUE(contains(seen, "\nYour Merchant Cruiser and everything aboard is worth 131,825 in trade.\n"
                               "Buy which ship (0 to cancel)? 2\n"
                               "The Scout Marauder costs 15,950; after trade-in you receive 115,875 credits.\n"
                               "Make the deal? "))
        << seen;
    // The bare Enter after Y is an empty name, so the type name appears twice in the greeting:
    // once as the type and once as the ship's name.
    EXPECT_TRUE(contains(seen, "What do you want to name her? \n"
                               "Congratulations on your new Scout Marauder, the Scout Marauder!\n"))
        << seen;
    reload();
    // The trade-in exceeds the price by 131,825 - 15,950 = 115,875, and that is paid out on top of
    // the 100,000 credits in hand.
    EXPECT_EQ(me_rec().credits, 100000 + 115875);
    EXPECT_EQ(me_rec().ship_type, 2);
    EXPECT_EQ(me_rec().holds, 10);
    EXPECT_EQ(me_rec().fighters, 0);
    EXPECT_EQ(me_rec().cargo[0], 10);
    EXPECT_EQ(me_rec().cargo[1], 0);
    EXPECT_EQ(field_str(me_rec().ship_name), "Scout Marauder");
    EXPECT_EQ(me_rec().date_built, plat_today());
    EXPECT_EQ(last_news(), "Ripley took delivery of a new Scout Marauder.");
}

TEST_F(shipyard, restricted_unaffordable_or_declined_ships_change_nothing) {
    struct row {
        const char* what;
        std::function<void()> setup;
        const char* keys;
        const char* expect;
    } rows[] = {
        {"a flagship for a member who is not C.E.O.",
         [] {
             // The C.E.O. is stored as slot plus one: Ripley in slot 0 would be 1, as in the
             // flagship test below, so 2 makes him a plain member.
             fresh_corp(1, "Weyland").ceo = 2;
             db.players[0].corp = 1;
         },
         "B5\r", "Only a corporate C.E.O. may command a FlagShip.\n"},
        {"an imperial ship without a commission", [] {}, "B9\r",
         "The Federation sells that ship only to commissioned officers.\n"},
        {"too dear", [] { db.players[0].credits = 0; }, "B3\r",
         "after trade-in you pay 89,675 credits.\nYou can't afford it.\n"},
        {"declined", [] {}, "B3\rN", "Make the deal? N"},
        {"a type not for sale", [] {}, "B16\r", "Buy which ship (0 to cancel)? 16\n\n<< Federation Shipyards"},
        {"cancelled", [] {}, "B0\r", "Buy which ship (0 to cancel)? 0\n\n<< Federation Shipyards"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        trader(0, "Ripley");
        // The setup must run after trader(), which would put the credits back to 100,000. The dear
        // ship needs them at 0: its 89,675 after a 10,325 trade-in would otherwise be affordable.
        r.setup();
        save();
        // The copy is taken after the setup and before the call, so it holds exactly what a
        // refused purchase has to leave behind.
        const player_rec before = me_rec();
        const std::string seen = play(std::string(r.keys) + "Q", sd_shipyards);
        EXPECT_TRUE(contains(seen, r.expect)) << seen;
        reload();
        // Comparing the whole record byte by byte catches a change in any field, not just in
        // credits and ship type.
        EXPECT_EQ(memcmp(&me_rec(), &before, sizeof before), 0);
    }
}

TEST_F(shipyard, the_ceo_gets_his_flagship_and_an_officer_his_starship) {
    struct row {
        int32_t type;
        std::function<void()> setup;
    } rows[] = {
        {5,
         [] {
             fresh_corp(1, "Weyland").ceo = 1;
             db.players[0].corp = 1;
         }},
        {9, [] { db.players[0].fed_commission = 1; }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.type);
        trader(0, "Ripley").credits = 400000;
        r.setup();
        save();
        // The keys are the type and Enter, Y for the deal, the name and Enter, and Q to leave the
        // shipyards.
        const std::string seen = play("B" + std::to_string(r.type) + "\rYSulaco\rQ", sd_shipyards);
        EXPECT_TRUE(contains(seen, std::string("Congratulations on your new ") + hull(r.type).name + ", the Sulaco!"))
            << seen;
        reload();
        EXPECT_EQ(me_rec().ship_type, r.type);
        // A quarter of the Merchant Cruiser's 41,300 is 10,325. The Imperial StarShip at 329,000
        // therefore costs 318,675 and leaves 81,325 of the 400,000.
        EXPECT_EQ(me_rec().credits, 400000 - (hull(r.type).cost - 41300 / 4));
    }
}

TEST_F(shipyard, a_new_registration_costs_5000_and_keeps_no_terminal_codes) {
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the a and c of "aco" are hex digits. The pipes and the control byte are dropped from the
    // name, but the digits 12 are ordinary text and stay.
    const std::string seen = play("R|12Sul\x01" "aco|\rQ", sd_shipyards);
    EXPECT_TRUE(contains(seen, "Fresh papers, fresh paint.  Nobody will recognise her now.\n")) << seen;
    reload();
    EXPECT_EQ(field_str(me_rec().ship_name), "12Sulaco");
    EXPECT_EQ(me_rec().credits, 95000);

    // An empty name must not lead to new papers; npos means the text was not found.
    EXPECT_EQ(play("R\rQ", sd_shipyards).find("Fresh papers"), std::string::npos);
    me_rec().credits = 4999;
    save();
    // No name is typed here, so the refusal has to come before the name is asked for. A name
    // prompt would take the Q and then wait for an Enter that never comes.
    EXPECT_TRUE(contains(play("RQ", sd_shipyards), "You can't afford the paperwork.\n"));
    reload();
    EXPECT_EQ(field_str(me_rec().ship_name), "12Sulaco");
    EXPECT_EQ(me_rec().credits, 4999);
}

}  // namespace
