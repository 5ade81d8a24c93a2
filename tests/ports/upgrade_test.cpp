// Starport upgrades and construction: the capacity limit, where building is not
// permitted, the planet a builder must control, and the new port.
#include <fstream>

#include "ports_fixture.h"

namespace {

// Plays the port upgrade command with typed keys and checks the screen text and the records it
// leaves. The command does two jobs: at a working port it sells extra capacity, and in an empty
// sector or at a ruin it offers to build a new port. The upgrade tests use the base fixture's port
// in FedSpace, while the construction tests move the trader to a ruin in sector 15. Two tests
// close and reopen the database before their checks, so they read what reached the files.
constexpr int32_t outside = 15;  // a sector beyond FedSpace

using upgrades = port_game;

// The commodity is a single key, so 2100 and Enter means commodity 2, then 100 units. They cost
// 100 x 250 = 25,000 credits.
TEST_F(upgrades, an_upgrade_reads_exactly_so) {
    me_rec().credits = 100000;
    save();
    EXPECT_EQ(play("2100\r", cmd_port_upgrade_menu),
              "\nStarport upgrade - Trader Joe\n"
              "<1> Fuel Ore   capacity 1,000\n"
              "<2> Organics   capacity 1,000\n"
              "<3> Equipment  capacity 1,000\n"
              "Upgrades cost 250 credits per unit of extra capacity.\n"
              "Upgrade which (1-3)? 2\n"
              "How many units of capacity? 100\n"
              "Construction crews get to work.  Upgrade complete.\n"
              "and you receive 2 experience points.\n"
              "Congratulations!  You are now a Private 1st Class.\n");
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_EQ(me_rec().credits, 75000);
    EXPECT_EQ(sec().port_max[1], 1100);
    EXPECT_EQ(sec().port_stock[1], 1050);
    EXPECT_EQ(me_rec().experience, 2);
}

// The limit is 65,000: 64,990 + 10 just fits, + 11 does not. Half the units arrive as stock,
// rounded down, so 10 bring 5 and 1 brings none; even 1 unit earns a point. The bill for 999,999
// units, 249,999,750 credits, is covered, so there the limit is what refuses.
TEST_F(upgrades, capacity_limit_credits_and_experience) {
    struct row {
        const char* what;
        int32_t capacity, credits;
        const char* units;
        const char* outcome;  // the line after the count; "" for none
        int32_t capacity_after, stock_after, credits_after, experience_after;
    } rows[] = {
        {"10 below the limit, 11 more fail", 64990, 100000, "11", "The upgrade could not be done.", 64990, 1000,
         100000, 0},
        {"10 below the limit, 10 more succeed", 64990, 100000, "10",
         "Construction crews get to work.  Upgrade complete.", 65000, 1005, 97500, 1},
        {"50 units give 1 point", 1000, 100000, "50", "Construction crews get to work.  Upgrade complete.", 1050,
         1025, 87500, 1},
        {"100 units give 2", 1000, 100000, "100", "Construction crews get to work.  Upgrade complete.", 1100,
         1050, 75000, 2},
        {"exactly affordable", 1000, 250, "1", "Construction crews get to work.  Upgrade complete.", 1001, 1000, 0,
         1},
        {"a unit short", 1000, 249, "1", "You can't afford that.", 1000, 1000, 249, 0},
        {"the most digits", 1000, 2000000000, "999999", "The upgrade could not be done.", 1000, 1000, 2000000000, 0},
        {"nothing asked", 1000, 100000, "", "", 1000, 1000, 100000, 0},
        {"zero", 1000, 100000, "0", "", 1000, 1000, 100000, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Trader and port are made anew for each row; otherwise credits, stock and experience
        // would carry over from the row before.
        player_rec& p = trader(0, "Ripley", "Nostromo");
        p.credits = r.credits;
        sector_rec& s = port(here, 1, "Trader Joe");
        s.port_max[0] = r.capacity;
        save();
        std::string seen = play(std::string("1") + r.units + "\r", cmd_port_upgrade_menu);
        std::string tail = std::string("How many units of capacity? ") + r.units + "\n";
        if (*r.outcome) tail += std::string(r.outcome) + "\n";
        EXPECT_NE(seen.find(tail), std::string::npos) << seen;
        // Where no outcome is due, finding the count line is not enough: nothing may follow it on
        // the screen.
        if (!*r.outcome) {
            EXPECT_TRUE(seen.ends_with(tail)) << seen;
        }
        EXPECT_EQ(s.port_max[0], r.capacity_after);
        EXPECT_EQ(s.port_stock[0], r.stock_after);
        EXPECT_EQ(p.credits, r.credits_after);
        EXPECT_EQ(p.experience, r.experience_after);
    }
    // Q or Enter at the choice ends it; anybody may upgrade a port in FedSpace.
    EXPECT_TRUE(play("Q", cmd_port_upgrade_menu).ends_with("Upgrade which (1-3)? Q\n"));
    EXPECT_TRUE(play("\r", cmd_port_upgrade_menu).ends_with("Upgrade which (1-3)? \n"));
}

TEST_F(upgrades, a_port_destroyed_meanwhile_is_not_upgraded) {
    me_rec().credits = 100000;
    save();
    auto destroy = [] {
        db.sectors[here].port_destroyed = 1;
        db_dirty_sec(here);
    };
    // The port falls after the commodity is chosen and before the count is typed. Ten units would
    // cost 2,500 credits and fit the capacity, so the refusal shows that the port's state is
    // checked again at the purchase.
    std::string seen = play_race("1", destroy, "10\r", cmd_port_upgrade_menu);
    EXPECT_TRUE(seen.ends_with("How many units of capacity? 10\nThe upgrade could not be done.\n")) << seen;
    EXPECT_EQ(me_rec().credits, 100000);
    EXPECT_EQ(sec().port_max[0], 1000);
}

// Places the trader at a ruin with 50,000 credits more than a new port costs. He shares
// corporation 1 with trader 1, while trader 2 is in corporation 2, so a planet can belong to a
// fellow member or a rival.
class construction : public port_game {
protected:
    void SetUp() override {
        port_game::SetUp();
        player_rec& p = me_rec();
        p.sector = outside;
        p.credits = 150000;
        p.corp = 1;
        fresh_corp(1, "Weyland");
        fresh_corp(2, "Yutani");
        trader(1, "Dallas", "Narcissus").corp = 1;
        trader(2, "Lambert", "Corvette").corp = 2;
        sector_rec& s = port(outside, 2, "Old Ruin");
        s.port_destroyed = 1;
        s.port_last_docked = 2;
        save();
    }
    // Adds a planet in the construction sector. Owner 0 is nobody, a player is his index plus one,
    // and a corporation is 10,000 plus its number: 3 is the player at index 2, 10001 is
    // corporation 1.
    planet_rec& planet(int idx, int32_t owner) {
        planet_rec& pl = fresh_planet(idx, outside);
        pl.owner = owner;
        return pl;
    }
};

// In the first three rows the trader owns the planet, so the place itself must refuse him; the
// others stand where building is allowed and fail on the planet. No keys are played, so the
// command has to end before it asks for a class.
TEST_F(construction, where_building_is_not_permitted_or_not_licensed) {
    struct row {
        const char* what;
        int32_t sector;
        int8_t port_class;
        uint8_t destroyed;
        int32_t planet_owner;  // -1 no planet
        const char* expect;
    } rows[] = {
        {"FedSpace", here, -1, 0, 1, "No construction is permitted here.\n"},
        {"a Class 0 port", outside, 0, 0, 1, "No construction is permitted here.\n"},
        {"the StarDock, even in ruins", outside, 9, 1, 1, "No construction is permitted here.\n"},
        {"no planet", outside, -1, 0, -1,
         "\nStarport Construction\nThe license bureau requires a planet you control in this sector.\n"},
        {"an unclaimed planet", outside, -1, 0, 0,
         "\nStarport Construction\nThe license bureau requires a planet you control in this sector.\n"},
        {"another corporation's member's planet", outside, 2, 1, 3,
         "\nStarport Construction\nThe license bureau requires a planet you control in this sector.\n"},
        {"another corporation's planet", outside, 2, 1, 10002,
         "\nStarport Construction\nThe license bureau requires a planet you control in this sector.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        me_rec().sector = r.sector;
        sector_rec& s = port(r.sector, r.port_class, "Old Ruin");
        s.port_class = r.port_class;
        s.port_destroyed = r.destroyed;
        // Clears the slot filled by the row before; without this the row with no planet would
        // still find one.
        db.planets[0] = planet_rec{};
        if (r.planet_owner >= 0) fresh_planet(0, r.sector).owner = r.planet_owner;
        save();
        EXPECT_EQ(play("", cmd_port_upgrade_menu), r.expect);
        EXPECT_EQ(s.port_class, r.port_class);
        EXPECT_EQ(me_rec().credits, 150000);
    }
}

TEST_F(construction, a_planet_owner_rebuilds_a_ruin_in_a_class_of_his_choice) {
    // The rival's planet takes the lower slot, so the search for a license must go on past a
    // planet that does not count.
    planet(0, 3);       // Lambert's, of another corporation
    planet(1, 10001);   // his own corporation's
    save();
    std::string seen = play("3", cmd_port_upgrade_menu);
    // The game picks the name, so it is read back from the record to complete the expected text.
    // This string is a copy and stays usable after the database is closed below.
    const std::string name = field_str(sec(outside).port_name);
    EXPECT_EQ(seen,
              "\nStarport Construction\n"
              "A new port costs 100,000 credits.  Classes:\n"
              "  1 BBS  2 BSB  3 SBB  4 SSB\n"
              "  5 SBS  6 BSS  7 SSS  8 BBB\n"
              "Build which class (1-8)? 3\n" +
                  name + " opens for business!\n"
                  "and you receive 100 experience points.\n"
                  "Congratulations!  You are now a Gunnery Sergeant.\n");
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    const sector_rec& s = sec(outside);
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, "Old Ruin");
    EXPECT_EQ(s.port_class, 3);
    EXPECT_EQ(s.port_destroyed, 0);
    for (int c = 0; c < ncomm; c++) {
        EXPECT_EQ(s.port_max[c], 1000);
        EXPECT_EQ(s.port_stock[c], 500);
    }
    EXPECT_EQ(s.port_credits, 5000);
    EXPECT_EQ(s.port_fighters, 1000);
    EXPECT_EQ(s.port_last_docked, 2);  // the sector's docking log stays
    EXPECT_EQ(me_rec().credits, 50000);
    EXPECT_EQ(me_rec().experience, 100);
    std::ifstream f(dir.file("zq_news.txt"));
    std::string news(std::istreambuf_iterator<char>(f), {});
    EXPECT_NE(news.find("Ripley built a new starport in sector 15."), std::string::npos) << news;

    // Now that it works, the same key offers upgrades; and anyone may trade there.
    EXPECT_TRUE(play("Q", cmd_port_upgrade_menu).starts_with("\nStarport upgrade - " + name + "\n"));
}

TEST_F(construction, an_empty_sector_a_fellow_members_planet_and_what_stops_a_build) {
    sec(outside).port_class = -1;
    planet(0, 2);  // Dallas's, a fellow member of Weyland
    me_rec().credits = 99999;
    save();
    // One credit short of the price: the class menu still appears, and the refusal comes after the
    // choice.
    EXPECT_TRUE(play("1", cmd_port_upgrade_menu).ends_with("Build which class (1-8)? 1\nYou can't afford it.\n"));
    EXPECT_TRUE(play("Q", cmd_port_upgrade_menu).ends_with("Build which class (1-8)? Q\n"));
    EXPECT_EQ(sec(outside).port_class, -1);

    me_rec().credits = 100000;
    save();
    // Somebody builds here first while the trader chooses: nothing changes, nothing is said.
    auto build_first = [] {
        sector_rec& s = db.sectors[outside];
        s.port_class = 8;
        s.port_destroyed = 0;
        str_ncpy(s.port_name, "First Come", sizeof s.port_name);
        db_dirty_sec(outside);
    };
    // No key comes before the change, so the other port appears while the class menu waits. The 5
    // must neither replace Class 8 nor cost the trader anything.
    std::string seen = play_race("", build_first, "5", cmd_port_upgrade_menu);
    EXPECT_TRUE(seen.ends_with("Build which class (1-8)? 5\n")) << seen;
    EXPECT_EQ(sec(outside).port_class, 8);
    EXPECT_EQ(me_rec().credits, 100000);
    // Without that, a fellow member's planet licenses him.
    sec(outside).port_class = -1;
    save();
    EXPECT_NE(play("1", cmd_port_upgrade_menu).find(" opens for business!\n"), std::string::npos);
    EXPECT_EQ(sec(outside).port_class, 1);
    // Exactly 100,000 credits are enough, and nothing is left over.
    EXPECT_EQ(me_rec().credits, 0);
}

}  // namespace
