// The read-only screens: ship information, game status, trader rankings, the ship
// catalog and the title ladders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "info_fixture.h"
#include "support/game_records.h"

namespace {

// The tests write game records straight into the shared db, call save(), then give run() the keys
// to type and a command to call, and check the text that comes back. equip_zed() gives both
// information-screen tests the same starting trader, and the later tests build their own traders,
// ports and corporations. Where the whole layout matters the output is compared in full; elsewhere
// only fragments are looked for. Besides db, some tests change the globals sess and tcfg.
class StatusTest : public InfoTest {
protected:
    // Zed with a little of everything the information screen shows.
    void equip_zed() {
        player_rec& p = zed();
        p.experience = 1500;
        p.alignment = 250;
        p.fed_commission = 1;
        p.times_blown_up = 2;
        // The number must match the corporation filled in on the next line. Its ceo field counts
        // traders from 1, so ceo = 1 means the trader at index 0, Zed.
        p.corp = 1;
        fresh_corp(1, "Zed Line").ceo = 1;
        p.ports_traded = 7;
        p.kills = 3;
        // The date is packed as year * 10000 + month * 100 + day, so 20261216 shows as 12/16/2026.
        p.date_built = 20261216;
        p.holds = 20;
        // Slots 0 and 2 are fuel ore and equipment. Organics, slot 1, stays empty to show that a
        // zero is still printed. With the colonists 5 + 0 + 3 + 2 = 10 holds are in use, which
        // leaves Empty=10 of 20.
        p.cargo[0] = 5;
        p.cargo[2] = 3;
        p.colonists = 2;
        p.shields = 1200;
        p.armids = 4;
        p.photons = 2;
        p.lr_scanner = 1;
        p.twarp_type = 2;
        p.limpet_owner = 3;
        p.credits = 1234567;
        save();
    }
};

TEST_F(StatusTest, info_screen_of_a_hand_built_trader) {
    equip_zed();
    // The title comes from rank_title() so that the test does not depend on its wording. It must
    // be asked for after equip_zed(), once the experience and alignment are in place.
    std::string expect = std::string("\nTrader Name    : ") + rank_title(zed()) +
                         " Zed\n"
                         "Rank and Exp   : 1,500 points, Alignment=250 (Federal Commission)\n"
                         "Times Blown Up : 2\n"
                         "Corporation    : Zed Line (C.E.O.)\n"
                         "Ship Name      : Zed's Ship\n"
                         "Ship Info      : Merchant Cruiser  Ported=7 Kills=3\n"
                         "Date Built     : 12/16/2026\n"
                         "Turns to Warp  : 3\n"
                         "Current Sector : 1\n"
                         "Turns left     : 100\n"
                         "Total Holds    : 20 - Fuel Ore=5 Organics=0 Equipment=3 Colonists=2 Empty=10\n"
                         "Fighters       : 50\n"
                         "Shield points  : 1,200\n"
                         "Armid Mines    : 4\n"
                         "Photon Missiles: 2\n"
                         "LongRange Scan : Density Scanner\n"
                         "TransWarp Drive: Type 2\n"
                         "Hull scan      : Something is stuck to your hull.\n"
                         "Credits        : 1,234,567   Bank balance: 0\n";
    EXPECT_EQ(run("", [] { cmd_info(0); }), expect);
}

TEST_F(StatusTest, info_screen_lines_that_depend_on_the_record) {
    equip_zed();
    struct row {
        const char* what;
        // A plain function pointer, so the lambdas in the table can capture nothing; they reach
        // the corporation through the global db.
        void (*change)(player_rec& p);
        const char* present;  // null: nothing to look for
        // Must not be null: every row passes it to find().
        const char* absent;
    };
    // The fragments end in a newline where the end of the line matters: "Zed Line\n" fails if a
    // C.E.O. mark follows the name, and "Alignment=250 \n" keeps the space that stands before the
    // missing commission.
    const std::vector<row> table = {
        {"dissolved corporation", [](player_rec&) { db.corps[1].in_use = 0; }, nullptr, "Corporation"},
        {"member, not C.E.O.", [](player_rec&) { db.corps[1].ceo = 2; }, "Corporation    : Zed Line\n", "C.E.O."},
        {"damaged corporation number", [](player_rec& p) { p.corp = 999; }, nullptr, "Corporation"},
        {"no long-range scanner", [](player_rec& p) { p.lr_scanner = 0; }, nullptr, "LongRange"},
        {"holographic scanner", [](player_rec& p) { p.lr_scanner = 2; }, "LongRange Scan : Holographic Scanner\n",
         "Density"},
        {"no commission", [](player_rec& p) { p.fed_commission = 0; }, "Alignment=250 \n", "Federal"},
        {"unknown hull", [](player_rec& p) { p.ship_type = 77; }, "Turns to Warp  : 0\n", "Merchant"},
    };
    for (const row& r : table) {
        SCOPED_TRACE(r.what);
        // Undoes the change of the row before, including the corporation's in_use and ceo. It does
        // not assign ship_type, so the row with the unknown hull has to stay last.
        equip_zed();
        r.change(zed());
        save();
        std::string out = run("", [] { cmd_info(0); });
        if (r.present) {
            EXPECT_NE(out.find(r.present), std::string::npos) << out;
        }
        EXPECT_EQ(out.find(r.absent), std::string::npos) << out;
    }
    // Another trader's limpet is his own secret.
    add_trader(1, "Bob", 3).limpet_owner = 1;
    save();
    EXPECT_EQ(run("", [] { cmd_info(1); }).find("Hull scan"), std::string::npos);
}

TEST_F(StatusTest, game_status_counts_and_totals) {
    game_hdr& h = db.hdr;
    h.turns_per_day = 250;
    h.start_credits = 12000;
    h.start_fighters = 30;
    h.start_holds = 20;
    h.show_stardock = 1;
    h.stardock_sector = 5;
    h.inactive_days = 0;
    h.days_run = 3;
    h.created_time = 1700000000;
    // Bob is the one trader who is not good. Zed, whose alignment is not set here, and Cat make 2
    // of 3, and 66.7 is cut to 66%.
    add_trader(1, "Bob", 3).alignment = -5;
    add_trader(2, "Cat", 3).alignment = 10;
    fresh_planet(0, 4);
    fresh_corp(1, "One");
    // Number 2 is left out, so the expected count of 2 shows that corporations in use are counted,
    // not the highest number.
    fresh_corp(3, "Three");
    // Two ports near the top of the credit range pass 32 bits together; a destroyed
    // port and the Class 0 port are not counted.
    for (int32_t s : {2, 3, 4, 6}) db.sectors[s].port_class = s == 6 ? 0 : static_cast<int8_t>(s - 1);
    // Each amount fits a signed 32-bit field, but the sum of 4,000,000,000 is above its limit of
    // 2,147,483,647, so the total needs a wider type. The 5 credits in the destroyed port would
    // show up as 4,000,000,005.
    db.sectors[2].port_credits = 2000000000;
    db.sectors[3].port_credits = 2000000000;
    db.sectors[4].port_destroyed = 1;
    db.sectors[4].port_credits = 5;
    db.sectors[7].fighters = 2000000000;
    db.sectors[8].fighters = 2000000000;
    // Armid and limpet mines share one total: 2,000,000,000 + 2,000,000,000 + 1 = 4,000,000,001.
    db.sectors[7].armids = 2000000000;
    db.sectors[8].limpets = 2000000000;
    db.sectors[9].armids = 1;
    save();
    sess.node = 3;
    sess.drop_kind = 2;
    int year = 0, month = 0, day = 0;
    // The expected date goes through the same local-time conversion, so the test holds in whatever
    // time zone it runs.
    plat_localtime(h.created_time, &year, &month, &day, nullptr, nullptr, nullptr);
    char began[100];
    snprintf(began, sizeof began, "The game began on %02d/%02d/%04d and has run 3 days.\n", month, day, year);

    std::string out = run("", [] { cmd_game_status(); });
    EXPECT_EQ(out, std::string("\nZQ64 v1.0 - game status\n"
                               "Sectors 40   Max traders 6   Turns per day 250   Ports 2\n"
                               "Start credits 12,000   Start fighters 30   Start holds 20\n"
                               "The StarDock is in sector 5.\n"
                               "Inactive traders are removed after 0 days.\n"
                               "\nTraders 3 (66% good)   Planets 1   Corporations 2\n"
                               // Too wide for one line: the last word goes down.
                               "Credits held by ports 4,000,000,000   Deployed fighters 4,000,000,000   Mines\n"
                               "4,000,000,001\n") +
                       began + "Node 3, drop file: DOOR32.SYS\n");

    // No traders at all: no division by zero; no StarDock line when it is hidden.
    for (int i = 0; i < 3; i++) db.players[i].in_use = 0;
    h.show_stardock = 0;
    sess.drop_kind = 0;
    save();
    out = run("", [] { cmd_game_status(); });
    EXPECT_NE(out.find("Traders 0 (0% good)"), std::string::npos);
    EXPECT_EQ(out.find("StarDock"), std::string::npos);
    EXPECT_NE(out.find("drop file: none (local)\n"), std::string::npos);
    // A caller on a telnet port without a BBS is not at the console.
    sess.standalone = 1;
    // drop_kind is still 0 here; standalone alone turns "local" into "telnet, no BBS".
    out = run("", [] { cmd_game_status(); });
    EXPECT_NE(out.find("drop file: none (telnet, no BBS)\n"), std::string::npos) << out;
    // sess is global, so it is cleared to keep these values out of the tests that run afterwards.
    sess = session_rec{};
}

TEST_F(StatusTest, trader_ranking_by_experience_keeps_index_order_among_equals) {
    zed().experience = 100;
    add_trader(1, "Bob", 1).experience = 500;
    // The same 100 points as Zed, but a higher index, so Cat must come after him.
    add_trader(2, "Cat", 1).experience = 100;
    player_rec& dan = add_trader(3, "Dan", 1);
    dan.experience = 1900;
    dan.corp = 2;
    dan.ship_type = 3;
    save();
    // V lists experience points and bare corporation numbers; Enter, further down, lists titles
    // and puts the number in brackets.
    std::string out = run("V", [] { cmd_list_traders(); });
    // A row: rank, the trader column 48 wide, corporation 5 wide, ship type.
    auto row = [](const char* rank, std::string who, const char* corp, const char* ship) {
        who.resize(48, ' ');
        return std::string(" ") + rank + " " + who + corp + "  " + ship + "\n";
    };
    EXPECT_NE(out.find(row("   1", "1,900        Dan", "    2", "Missile Frigate")), std::string::npos) << out;
    size_t d = out.find("Dan"), b = out.find("Bob"), z = out.find("Zed"), c = out.find("Cat");
    // Only Cat's position needs this check. npos is the largest size_t, so if another name were
    // missing, one of the comparisons below would fail.
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(d, b);
    EXPECT_LT(b, z);
    EXPECT_LT(z, c);
    // Equal experience does not share a rank: Zed is third and Cat fourth. A trader without a
    // corporation shows 0.
    EXPECT_NE(out.find(row("   4", "100          Cat", "    0", "Merchant Cruiser")), std::string::npos) << out;

    // Titles with Enter.
    out = run("\r", [] { cmd_list_traders(); });
    EXPECT_NE(out.find(row("   1", std::string(rank_title(dan)) + " Dan", "  [2]", "Missile Frigate")),
              std::string::npos)
        << out;
}

TEST_F(StatusTest, ship_catalog_lists_three_a_line_and_shows_one_ship) {
    std::string out = run("3\r", [] { cmd_ship_catalog(); });
    // Ship 3 closes a line and ship 4 opens the next; the 15 ships fill five lines exactly.
    EXPECT_NE(out.find(" 3 Missile Frigate     \n 4 BattleShip"), std::string::npos) << out;
    EXPECT_NE(out.find("15 Taurean Mule        \n\nWhich ship (number)? "), std::string::npos);
    EXPECT_NE(out.find("\nMissile Frigate\n"), std::string::npos);
    EXPECT_NE(out.find("Base cost        : 100,000\n"
                       "Holds            : 12 initial, 60 maximum\n"
                       "Max fighters     : 5,000\n"),
              std::string::npos);
    EXPECT_NE(out.find("Offensive odds   : 1.3:1\n"), std::string::npos);
    EXPECT_NE(out.find("Photon missiles  : Yes\n"), std::string::npos);

    out = run("9\r", [] { cmd_ship_catalog(); });
    EXPECT_NE(out.find("Requires a Federal Commission.\n"), std::string::npos);

    // The numbers just outside 1 to 15, and an empty answer: each ends the command without showing
    // a ship.
    for (const char* keys : {"0\r", "16\r", "\r"}) {
        SCOPED_TRACE(keys);
        out = run(keys, [] { cmd_ship_catalog(); });
        EXPECT_EQ(out.substr(out.size() - 1), "\n");
        EXPECT_EQ(out.find("Base cost"), std::string::npos);
    }
}

TEST_F(StatusTest, title_ladders_double_their_thresholds) {
    tcfg.lines = 0;  // no page breaks
    std::string good = run("", [] { show_titles(0); });
    std::string evil = run("", [] { show_titles(1); });
    EXPECT_NE(good.find("Good Trader Titles"), std::string::npos);
    EXPECT_NE(evil.find("Evil Trader Titles"), std::string::npos);
    EXPECT_NE(good.find(std::string("  0 ") + rank_title_of(0, 0)), std::string::npos);
    // The leading space pins the whole number, so " 2 exp" cannot be found inside "32 exp".
    EXPECT_NE(good.find(" 0 exp\n"), std::string::npos);
    EXPECT_NE(good.find(" 1 exp\n"), std::string::npos);
    EXPECT_NE(good.find(" 2 exp\n"), std::string::npos);
    EXPECT_NE(good.find(" 22 " + std::string(rank_title_of(22, 0))), std::string::npos);
    // Title 1 needs 1 point and each later one twice as many, so title 22 needs 2 to the power 21,
    // or 2,097,152.
    EXPECT_NE(good.find(" 2,097,152 exp\n"), std::string::npos);
    // The two functions choose the evil ladder differently: show_titles() takes 1, rank_title_of()
    // a negative alignment.
    EXPECT_NE(evil.find(" 22 " + std::string(rank_title_of(22, -1))), std::string::npos);
}

}  // namespace
