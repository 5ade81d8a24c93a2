// The ship's computer: every key reaches its screen, the course plotter, the
// avoid list, the known universe, the personal settings and the self-destruct.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "info_fixture.h"

namespace {

using ComputerTest = InfoTest;

TEST_F(ComputerTest, each_key_reaches_its_screen) {
    expl_set(0, 1);
    lanes(1, {2, 7});
    struct row {
        const char* keys;  // typed after the computer prompt, before Q
        const char* shows;
    };
    const std::vector<row> table = {
        {"?", "<< Computer Menu >>"},
        {"F\r0\r", "To sector? "},
        {"I\r", "Sector 1 has warps to: 2 7 \n"},
        {"K\r", "You have explored 1 of 40 sectors (2%)."},
        {"R\r", "Port report for which sector [1]? "},
        {"X", "Avoided sectors: \n"},
        {"A\r", "Your announcement for the Daily Log: "},
        {"B\r", "Begin the self-destruct sequence?"},
        {"N\r", "Personal Settings"},
        {"C\r", "Ship Catalog"},
        {"D", "Daily Log"},
        {"E ", "Evil Trader Titles"},  // one page break on 24 lines
        {"G ", "Good Trader Titles"},
        {"H", " Name                       Ship"},
        {"J", "Planetary Specifications\nCls Type  "},
        {"L\r", " Rank Trader"},
        {"Y", " You have no personal planets.\n"},
        {"T", "The ship's chronometer reads "},
        {"P", "Your ship has no Photon launcher.\n"},
        {"W", "You have no Mine Disrupters.\n"},
        {"M", "Computer command"},
    };
    for (const row& r : table) {
        SCOPED_TRACE(r.keys);
        std::string out = computer(std::string(r.keys) + "Q");
        EXPECT_NE(out.find(r.shows), std::string::npos) << out;
        EXPECT_NE(out.find("Computer deactivated.\n"), std::string::npos);
    }
    // Enter leaves as Q does, and an unknown key is not taken.
    EXPECT_EQ(computer("Z\r"), "\nComputer command [?=menu] ? \nComputer deactivated.\n");
}

TEST_F(ComputerTest, photon_key_of_a_ship_with_a_launcher_goes_to_the_missile) {
    zed().ship_type = 3;  // Missile Frigate
    std::string out = computer("PQ");
    EXPECT_EQ(out.find("no Photon launcher"), std::string::npos);
    EXPECT_NE(out.find("You have no Photon Missiles.\n"), std::string::npos) << out;
}

TEST_F(ComputerTest, course_plotter_prints_hops_turns_and_explored_sectors) {
    link(1, 2);
    link(2, 3);
    link(3, 4);
    link(1, 5);
    link(5, 4);
    expl_set(0, 1);
    expl_set(0, 2);
    tcfg.ansi = 1;
    // 1 > 5 > 4 is as short as 1 > 2 > 3 > 4 is not: three hops of a Merchant Cruiser.
    std::string out = computer("F\r3\rQ");
    EXPECT_NE(out.find("2 hops, 6 turns: " + wire("|111|07 > |112|07 > |123|07") + "\n"), std::string::npos) << out;

    tcfg.ansi = 0;
    struct row {
        const char* keys;
        const char* shows;
    };
    const std::vector<row> table = {
        {"F\r1\rQ", "0 hops, 0 turns: 1\n"},                 // the start itself
        {"F\r4\rQ", "2 hops, 6 turns: 1 > 5 > 4\n"},         // the lower slot wins a tie
        {"F2\r4\rQ", "2 hops, 6 turns: 2 > 3 > 4\n"},        // another start
        {"F\r9\rQ", "No route found.\n"},                    // 9 has no lanes
    };
    for (const row& r : table) {
        SCOPED_TRACE(r.keys);
        EXPECT_NE(computer(r.keys).find(r.shows), std::string::npos);
    }
    // The plotter goes round a sector on the avoid list.
    zed().avoids[0] = 5;
    EXPECT_NE(computer("F\r4\rQ").find("3 hops, 9 turns: 1 > 2 > 3 > 4\n"), std::string::npos);
}

TEST_F(ComputerTest, avoid_list_keeps_one_of_each_refuses_an_eleventh_and_clears) {
    save();
    computer("V7\rV9\rV7\rQ");
    EXPECT_EQ(zed().avoids[0], 7);
    EXPECT_EQ(zed().avoids[1], 9);
    EXPECT_EQ(zed().avoids[2], 0);
    EXPECT_NE(computer("XQ").find("Avoided sectors: 7 9 \n"), std::string::npos);

    // An empty answer changes nothing; a cleared slot is filled first.
    computer("V\rQ");
    zed().avoids[0] = 0;
    save();
    computer("V9\rV11\rQ");
    EXPECT_EQ(zed().avoids[0], 11);  // 9 is not listed twice, even behind a hole
    EXPECT_EQ(zed().avoids[1], 9);
    EXPECT_EQ(zed().avoids[2], 0);

    for (int k = 0; k < 10; k++) zed().avoids[k] = 20 + k;
    save();
    std::string out = computer("V25\rV30\rQ");
    // 25 is listed already: no complaint; 30 finds no room.
    EXPECT_EQ(out.find("The avoid list is full."), out.rfind("The avoid list is full."));
    EXPECT_NE(out.find("The avoid list is full.\n"), std::string::npos);
    EXPECT_EQ(zed().avoids[9], 29);

    computer("V0\rQ");
    for (int32_t s : zed().avoids) EXPECT_EQ(s, 0);
    EXPECT_NE(computer("XQ").find("Avoided sectors: \n"), std::string::npos);
}

TEST_F(ComputerTest, known_universe_counts_and_lists_by_explored_state) {
    for (int32_t s : {1, 2, 3, 15}) expl_set(0, s);
    std::string out = computer("KEQ");
    EXPECT_NE(out.find("You have explored 4 of 40 sectors (10%).\n"), std::string::npos);
    EXPECT_NE(out.find("     1     2     3    15\n"), std::string::npos) << out;

    out = computer("KUQ");
    // Twelve to a line: 4..14 and 16 fill the first.
    EXPECT_NE(out.find("     4     5     6     7     8     9    10    11    12    13    14    16\n    17"),
              std::string::npos)
        << out;
}

TEST_F(ComputerTest, personal_settings_flip_flags_and_set_the_radio) {
    save();
    zed().silenced = 1;
    save();
    std::string out = computer("N6337\r1QQ");
    EXPECT_EQ(zed().silenced, 0);
    EXPECT_EQ(zed().radio_channel, 37);
    EXPECT_EQ(zed().ansi, 1);
    EXPECT_EQ(tcfg.ansi, 1);  // the colour output changed at once
    EXPECT_NE(out.find("<6> Silence ALL messages   Yes\n"), std::string::npos);
    EXPECT_NE(out.find("<6> Silence ALL messages   No\n"), std::string::npos);
    EXPECT_NE(out.find("<3> Sub-space radio channel 37\n"), std::string::npos);
    // A channel beyond 120 is not taken.
    tcfg.ansi = 0;
    computer("N3121\r\rQQ");
    EXPECT_EQ(zed().radio_channel, 37);
}

TEST_F(ComputerTest, self_destruct_needs_two_yes_answers) {
    zed().experience = 1001;
    zed().alignment = 50;
    save();
    for (const char* keys : {"B\rQ", "BNQ", "BYNQ", "BY\rQ"}) {
        SCOPED_TRACE(keys);
        computer(keys);
        EXPECT_EQ(zed().ship_type, hull_cruiser);
        EXPECT_EQ(zed().experience, 1001);
        EXPECT_EQ(zed().alignment, 50);
    }
    // Two yes answers: the ship is lost and the computer closes without a Q.
    std::string out = computer("BYY");
    EXPECT_EQ(out.find("Computer deactivated."), std::string::npos);
    EXPECT_EQ(quitting, 1);  // an Escape Pod destroyed: the call ends
    EXPECT_EQ(zed().experience, 500);
    EXPECT_EQ(zed().alignment, -50);
    EXPECT_EQ(zed().times_blown_up, 1);
}

TEST_F(ComputerTest, announcement_goes_to_the_daily_log) {
    computer("AThe Zed Line is open for business\rA   \rQ");
    std::string log = computer("DQ");
    EXPECT_NE(log.find("Zed announces: The Zed Line is open for business\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Zed announces: \n"), std::string::npos);
}

TEST_F(ComputerTest, alien_traders_and_personal_planets_list_their_records) {
    npc_rec& n = fresh_npc(1, npc_ferrengi, "Grabber", 4);
    str_ncpy(n.ship_name, "Profit", sizeof n.ship_name);
    n.experience = 12345;
    n.alignment = -2000;
    planet_rec& mine = fresh_planet(2, 6);
    str_ncpy(mine.name, "Haven", sizeof mine.name);
    mine.owner = 1;
    mine.stock[0] = 1500;
    mine.fighters = 20000;
    mine.citadel = 2;
    fresh_planet(3, 6).owner = owner_corp_base + 1;  // corporate: not listed
    save();
    std::string out = computer("HYQ");
    EXPECT_NE(out.find(" Grabber                    Profit                         12,345    -2,000\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("      6  Haven                    M    1,500       0       0    20,000  2\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("You have no personal planets."), std::string::npos);
}

}  // namespace
