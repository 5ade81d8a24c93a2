// The hardware emporium: what each item is offered at and up to, the fitted
// gadgets with their refusals, and purchases decided on the fresh record.
#include "stardock/stardock_internal.h"
#include "stardock_fixture.h"

namespace {

using emporium = dock_game;

// The expected offer is the smaller of what the credits buy and the room left under the item's
// limit. 40,000 credits buy two detonators at 15,000 although five would fit; with 3 aboard and
// 100,000 credits, the room for two decides.
TEST_F(emporium, each_counted_item_is_offered_within_credits_and_the_ships_limits) {
    struct row {
        const char* what;
        int32_t ship_type;
        // Runs on a fresh trader with 100,000 credits whose ship type is already set, so a row
        // states only what differs.
        std::function<void(player_rec&)> setup;
        const char* keys;  // the item's key(s), then Enter takes the offer
        const char* offer;
        // Names the count to check, so that one loop can serve items kept in different fields of
        // the record.
        int32_t player_rec::*field;
        // The total aboard afterwards, not the number bought: one probe plus the 29 offered makes
        // 30, and 29 at 3,000 leave 13,000 of 100,000 credits.
        int32_t count_after;
        int32_t credits_after;
        // Null where the offer is 0: Enter then buys nothing and no confirmation is looked for.
        const char* done;
    } rows[] = {
        {"detonators by credits", 1, [](player_rec& p) { p.credits = 40000; }, "A", "Atomic Detonators do you want [2]? ",
         &player_rec::atomic_dets, 2, 10000, "Detonators loaded - handle with care.  (10,000 credits left)"},
        {"detonators at the fixed limit", 1, [](player_rec& p) { p.atomic_dets = 3; }, "A",
         "Atomic Detonators do you want [2]? ", &player_rec::atomic_dets, 5, 70000, "Detonators loaded"},
        {"beacons by the hull", 1, [](player_rec& p) { p.beacons = 4; }, "B", "Marker Beacons do you want [6]? ",
         &player_rec::beacons, 10, 99400, "Beacons stowed."},
        {"corbomite by the hull", 3, [](player_rec& p) { p.corbomite = 200; }, "C",
         "Corbomite levels do you want [50]? ", &player_rec::corbomite, 250, 50000, "Corbomite device upgraded."},
        {"cloaks", 1, [](player_rec& p) { p.cloaks = 4; }, "D", "Cloaking Devices do you want [1]? ",
         &player_rec::cloaks, 5, 75000, "Cloaking device installed."},
        {"probes", 1, [](player_rec& p) { p.probes = 1; }, "E", "Ether Probes do you want [29]? ", &player_rec::probes, 30,
         13000, "Probes racked."},
        {"armids share the racks with limpets", 1, [](player_rec& p) { p.armids = 30; p.limpets = 15; }, "MA",
         "Armid mines do you want [5]? ", &player_rec::armids, 35, 99500, "Armid mines loaded."},
        {"limpets", 1, [](player_rec& p) { p.armids = 10; }, "ML", "Limpet mines do you want [40]? ",
         &player_rec::limpets, 40, 90000, "Limpet mines loaded."},
        {"full racks offer no mines", 1, [](player_rec& p) { p.armids = 30; p.limpets = 20; }, "MA",
         "Armid mines do you want [0]? ", &player_rec::armids, 30, 100000, nullptr},
        {"one photon on a frigate", 3, [](player_rec&) {}, "P", "Photon Missiles do you want [1]? ", &player_rec::photons,
         1, 60000, "Photon Missile loaded."},
        {"a second photon is offered 0", 3, [](player_rec& p) { p.photons = 1; }, "P",
         "Photon Missiles do you want [0]? ", &player_rec::photons, 1, 100000, nullptr},
        {"disrupters", 1, [](player_rec& p) { p.credits = 1000000; p.disrupters = 20; }, "S",
         "Mine Disrupters do you want [5]? ", &player_rec::disrupters, 25, 970000, "Disrupters loaded."},
        {"genesis by the hull", 1, [](player_rec& p) { p.genesis = 2; }, "T", "Genesis Torpedoes do you want [3]? ",
         &player_rec::genesis, 5, 40000, "Genesis Torpedoes loaded."},
        {"a scout takes no genesis", 2, [](player_rec&) {}, "T", "Genesis Torpedoes do you want [0]? ",
         &player_rec::genesis, 0, 100000, nullptr},
        {"too poor for one detonator", 1, [](player_rec& p) { p.credits = 14999; }, "A",
         "Atomic Detonators do you want [0]? ", &player_rec::atomic_dets, 0, 14999, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The trader is set up anew for each row; otherwise the purchases of the row before would
        // change the credits and counts the next offer depends on.
        player_rec& p = trader(0, "Ripley");
        p.ship_type = r.ship_type;
        r.setup(p);
        save();
        const std::string seen = play(std::string(r.keys) + "\rQ", sd_emporium);
        EXPECT_TRUE(contains(seen, std::string("How many ") + r.offer)) << seen;
        reload();
        EXPECT_EQ(me_rec().*r.field, r.count_after);
        EXPECT_EQ(me_rec().credits, r.credits_after);
        if (r.done) {
            EXPECT_TRUE(contains(seen, r.done)) << seen;
        }
    }
}

TEST_F(emporium, photons_are_refused_on_a_ship_without_launchers) {
    // The Q is read as a menu choice, because the refusal comes before any quantity prompt that
    // could take it.
    const std::string seen = play("PQ", sd_emporium);
    EXPECT_TRUE(contains(seen, "Which item? P\nYour ship cannot carry Photon Missiles.\n")) << seen;
    EXPECT_FALSE(contains(seen, "How many"));
}

// A quantity above the offer is refused without being asked again, so the keys go straight on to
// the Q that leaves.
TEST_F(emporium, quantities_beyond_the_offer_zero_negative_or_huge_buy_nothing) {
    struct row {
        const char* typed;
        const char* expect;
    } rows[] = {
        {"7\r", "You can only buy 6.\n"},
        {"0\r", ""},
        {"-3\r", ""},
        {"999999999\r", "You can only buy 6.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.typed);
        trader(0, "Ripley").atomic_dets = 0;
        // 90,000 credits pay for six detonators at 15,000, and from the count of -1 set below up
        // to the limit of 5 is also six, so 7 is the first quantity past the offer.
        me_rec().credits = 90000;
        me_rec().atomic_dets = -1;  // a damaged count offers no more than the fixed limit allows
        save();
        const std::string seen = play(std::string("A") + r.typed + "Q", sd_emporium);
        EXPECT_TRUE(contains(seen, std::string("Atomic Detonators do you want [6]? ") + r.typed[0])) << seen;
        EXPECT_TRUE(contains(seen, r.expect)) << seen;
        reload();
        EXPECT_EQ(me_rec().credits, 90000);
        EXPECT_EQ(me_rec().atomic_dets, -1);
    }
}

TEST_F(emporium, a_purchase_is_decided_on_the_credits_another_node_left) {
    // The offer was made on 30,000 credits; before the answer another node spent 10,000.
    me_rec().credits = 30000;
    save();
    // The other node changes the stored game while this process keeps its older copy, which is the
    // state the purchase has to cope with.
    other_node(dir.path, [] {
        db.players[0].credits = 20000;
        db_dirty_pl(0);
    });
    // Guards the setup: if this copy already showed 20,000, the refusal below would not prove that
    // the purchase looks at the fresh record.
    ASSERT_EQ(me_rec().credits, 30000);
    // sd_buy is called directly with a quantity of 2 at 15,000, as if the offer had just been
    // accepted: the 30,000 fits the older copy but not the 20,000 now stored.
    const std::string seen =
        play("", [] { sd_buy(2, 15000, &player_rec::atomic_dets, "Detonators loaded - handle with care."); });
    EXPECT_EQ(seen, "You can't afford that.\n");
    reload();
    // The 20,000 must survive: writing the older copy back would erase the other node's spending.
    EXPECT_EQ(me_rec().credits, 20000);
    EXPECT_EQ(me_rec().atomic_dets, 0);
}

// A refusal keeps the credits, and a purchase is charged in full: a holographic scanner over a
// density one costs 25,000 and TransWarp type 2 over type 1 costs 80,000, with nothing allowed for
// the old device.
TEST_F(emporium, fitted_gadgets_check_the_hull_then_what_is_fitted_then_the_credits) {
    struct row {
        const char* what;
        // The hull decides what fits: type 14 is refused the planet scanner and type 1 the
        // TransWarp drive, which type 10 takes.
        int32_t ship_type;
        std::function<void(player_rec&)> setup;
        // R and W lead to a second choice, made by the second key. The cruiser's row has W alone
        // because its refusal comes before the drive type is asked.
        const char* keys;
        const char* expect;
        int32_t credits_after;
        // Checked after refusals too: asking for a density scanner under a holographic one must
        // leave lr_scanner at 2, not step it down to 1.
        std::function<bool(const player_rec&)> fitted;
    } rows[] = {
        {"planet scanner", 1, [](player_rec&) {}, "F", "Planet Scanner installed.", 70000,
         [](const player_rec& p) { return p.planet_scanner == 1; }},
        {"planet scanner on the wrong hull", 14, [](player_rec&) {}, "F", "That scanner won't fit your ship.", 100000,
         [](const player_rec& p) { return p.planet_scanner == 0; }},
        {"second planet scanner", 1, [](player_rec& p) { p.planet_scanner = 1; }, "F", "You already have one.", 100000,
         [](const player_rec& p) { return p.planet_scanner == 1; }},
        {"planet scanner unaffordable", 1, [](player_rec& p) { p.credits = 29999; }, "F", "You can't afford it.", 29999,
         [](const player_rec& p) { return p.planet_scanner == 0; }},
        {"density scanner", 1, [](player_rec&) {}, "RD", "Scanner installed.", 94000,
         [](const player_rec& p) { return p.lr_scanner == 1; }},
        {"holographic over density at full price", 1, [](player_rec& p) { p.lr_scanner = 1; }, "RH",
         "Scanner installed.", 75000, [](const player_rec& p) { return p.lr_scanner == 2; }},
        {"density under holographic", 1, [](player_rec& p) { p.lr_scanner = 2; }, "RD", "You already have that.",
         100000, [](const player_rec& p) { return p.lr_scanner == 2; }},
        {"scanner choice left", 1, [](player_rec&) {}, "RQ", "(H)olographic scanner 25,000? Q\n", 100000,
         [](const player_rec& p) { return p.lr_scanner == 0; }},
        {"twarp on a cruiser", 1, [](player_rec&) {}, "W",
         "Only Imperial StarShips, Corporate FlagShips and Havoc GunStars take TransWarp.", 100000,
         [](const player_rec& p) { return p.twarp_type == 0; }},
        {"twarp type 2 over type 1 at full price", 10, [](player_rec& p) { p.twarp_type = 1; }, "W2",
         "TransWarp drive installed.", 20000, [](const player_rec& p) { return p.twarp_type == 2; }},
        {"twarp type 1 under type 2", 10, [](player_rec& p) { p.twarp_type = 2; }, "W1",
         "You already have that drive.", 100000, [](const player_rec& p) { return p.twarp_type == 2; }},
        {"twarp unaffordable", 10, [](player_rec& p) { p.credits = 49999; }, "W1", "You can't afford it.", 49999,
         [](const player_rec& p) { return p.twarp_type == 0; }},
        {"psychic probe", 1, [](player_rec&) {}, "Y", "The Psychic Probe hums quietly in your trading console.",
         90000, [](const player_rec& p) { return p.psychic_probe == 1; }},
        {"second psychic probe", 1, [](player_rec& p) { p.psychic_probe = 1; }, "Y", "You already have one.", 100000,
         [](const player_rec& p) { return p.psychic_probe == 1; }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        player_rec& p = trader(0, "Ripley");
        p.ship_type = r.ship_type;
        r.setup(p);
        save();
        // In the "RQ" row the first Q leaves only the scanner choice; the one added here leaves
        // the emporium.
        const std::string seen = play(std::string(r.keys) + "Q", sd_emporium);
        EXPECT_TRUE(contains(seen, r.expect)) << seen;
        reload();
        EXPECT_EQ(me_rec().credits, r.credits_after);
        EXPECT_TRUE(r.fitted(me_rec()));
    }
}

TEST_F(emporium, the_price_list_shows_the_credits_and_q_returns_to_the_hub) {
    me_rec().credits = 1234567;
    save();
    // Without a function to run, play starts at the hub: H opens the emporium, the first Q returns
    // to the hub and the second leaves it.
    const std::string seen = play("HQQ");
    EXPECT_TRUE(contains(seen,
                         "StarDock command? H\n\n<< Stellar Hardware Emporium >>\n\n"
                         "<A> Atomic Detonators    15,000   <M> Space Mines   Armid 100 / Limpet 250\n"))
        << seen;
    // The hub's heading must follow the Q directly, which shows where leaving the emporium leads.
    EXPECT_TRUE(contains(seen, "<Y> Psychic Probe        10,000   <Q> Leave the Emporium\n\n"
                               "You have 1,234,567 credits.\nWhich item? Q\n\n<< StarDock >>\n"))
        << seen;
}

}  // namespace
