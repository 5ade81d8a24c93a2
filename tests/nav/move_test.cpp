// Moving with scripted keys: single warps, the move prompt, the autopilot in its
// three modes with the stop rules, running out of turns, the avoid list, retreat
// and TransWarp, with what each leaves in the game and tells the other traders.
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "nav/nav_fixture.h"
#include "rules/rules.h"

namespace {

// Plays the movement commands as a caller would and checks three results: the text on his screen,
// his record in the trader file, and the events posted for others. run() saves the world a test
// has laid out, discards old output and events, types the keys ahead and calls the command. After
// it, stored_zed() reads the file and posted() returns the events since that run began. Changes
// made directly through zed() or db must come before run(), which saves them, or the file will not
// agree with memory.
class MoveTest : public NavTest {
protected:
    int32_t evt_seen = 0;

    // A two-way chain 1 - 2 - ... - 16, and a one-way lane 20 -> 21.
    void SetUp() override {
        NavTest::SetUp();
        for (int32_t s = 1; s < 16; s++) link(s, s + 1);
        lanes(20, {21});
        expl_set(0, 1);
        save();
    }

    // Runs a command with the keys typed ahead; returns what the caller saw.
    template <typename F>
    std::string run(std::string_view keys, F command) {
        // The order matters: the laid-out world is saved first, then pending output is thrown away
        // and evt_seen moved past old events. What received() and posted() return afterwards
        // therefore belongs to this command alone.
        save();
        received();
        events_since(&evt_seen);
        type(keys);
        command();
        return received();
    }
    // Times a text occurs in out.
    static int count(const std::string& out, std::string_view text) {
        int n = 0;
        // The search resumes one character after each hit, so overlapping occurrences would count
        // too.
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) n++;
        return n;
    }
    // The lines of the events posted since the last run, as "target: text".
    std::vector<std::string> posted() {
        std::vector<std::string> out;
        // Reading moves evt_seen on, so a second call without a new command in between does not
        // see these events again. Sender 1 stands for player slot 0: the codes here are the index
        // plus one.
        for (const event_rec& e : events_since(&evt_seen)) {
            EXPECT_EQ(e.kind, evt_sector);
            EXPECT_EQ(e.sender, 1);
            out.push_back(std::to_string(e.target) + ": " + e.text);
        }
        return out;
    }
    // Zed as the trader file holds him now: what the move marked and wrote.
    player_rec stored_zed() {
        // Zed is slot 0, so his record is the first sizeof(player_rec) bytes of the file. A move
        // that changed him only in memory would show the old values here. If the file is too
        // short, the expectation fails and a zeroed record comes back.
        std::vector<unsigned char> bytes = read_file_bytes(dir.file(fn_plyr));
        player_rec p{};
        EXPECT_GE(bytes.size(), sizeof p);
        if (bytes.size() >= sizeof p) memcpy(&p, bytes.data(), sizeof p);
        return p;
    }
    // Meets both conditions for a jump, a hull that takes the drive and a fitted drive, and loads
    // the fuel into cargo[0]. The refusal test later breaks these one at a time.
    void give_twarp(int32_t fuel) {
        zed().ship_type = hull_gunstar;
        zed().twarp_type = 1;
        zed().cargo[0] = fuel;
    }
};

TEST_F(MoveTest, a_warp_pays_turns_tells_both_sectors_and_explores) {
    std::string out = run("", [] { cmd_move(2); });
    EXPECT_EQ(out.find("Warping to Sector 2\r\n\r\nSector  : 2 in The Federation.\r\n"), 0u) << out;
    player_rec p = stored_zed();
    EXPECT_EQ(p.sector, 2);
    EXPECT_EQ(p.prev_sector, 1);
    // A warp in this ship costs 3 turns, so 100 becomes 97. The two further warps below bring it
    // to 91.
    EXPECT_EQ(p.turns, 97);
    EXPECT_EQ(p.experience, 1);
    EXPECT_EQ(expl_get(0, 2), 1);
    EXPECT_EQ(posted(), (std::vector<std::string>{"1: Zed warps out of the sector.",
                                                  "2: Zed warps into the sector in the Merchant Cruiser."}));
    // Back into a known sector and out again: no more experience.
    run("", [] { cmd_move(1); });
    run("", [] { cmd_move(2); });
    p = stored_zed();
    // Sector 1 was marked as explored in SetUp() and sector 2 by the first warp, so neither later
    // move earns experience.
    EXPECT_EQ(p.experience, 1);
    EXPECT_EQ(p.turns, 91);
}

TEST_F(MoveTest, the_last_turns_buy_exactly_one_more_warp) {
    struct row {
        int32_t turns;
        int32_t ends_in;
        const char* says;
    };
    // The boundary of the turn check: exactly 3 turns still pay for a warp, while 2 are refused
    // and leave Zed in sector 1.
    for (row r : {row{3, 2, "Warping to Sector 2"}, row{2, 1, "You don't have enough turns left (need 3, have 2)."}}) {
        zed().sector = 1;
        zed().turns = r.turns;
        std::string out = run("", [] { cmd_move(2); });
        EXPECT_NE(out.find(r.says), std::string::npos) << out;
        EXPECT_EQ(stored_zed().sector, r.ends_in) << r.turns;
    }
}

TEST_F(MoveTest, the_move_prompt_and_its_refusals) {
    struct row {
        const char* keys;
        int32_t prev;
        const char* says;
        int32_t ends_in;
    };
    // Enter accepts the previous sector shown in brackets, which may be the one Zed is in. The
    // universe here ends at 40, so 41 is the first number refused at the top. Input stops at six
    // digits: of 1234567 only 123456 is echoed and judged.
    const row rows[] = {
        {"\r", 2, "To which sector? [2] \r\nWarping to Sector 2\r\n", 2},
        {"\r", 1, "To which sector? [1] \r\nYou're already there!\r\n", 1},
        {"0\r", 1, "That sector does not exist.", 1},
        {"41\r", 1, "That sector does not exist.", 1},
        {"-\r", 1, "That sector does not exist.", 1},
        {"1234567\r", 1, "123456\r\nThat sector does not exist.", 1},
    };
    for (const row& r : rows) {
        zed().sector = 1;
        zed().prev_sector = r.prev;
        std::string out = run(r.keys, [] { cmd_move(0); });
        EXPECT_NE(out.find(r.says), std::string::npos) << r.keys << "\n" << out;
        EXPECT_EQ(stored_zed().sector, r.ends_in) << r.keys;
    }
    // No lane: a warp by hand is refused and changes nothing.
    int32_t turns = zed().turns;
    // Calls move_one() directly, because cmd_move() would plot a route to sector 5 instead of
    // trying a single warp. A refusal returns -1 and costs no turns.
    std::string out = run("", [] { EXPECT_EQ(move_one(5, ap_manual), -1); });
    EXPECT_EQ(out, "There is no warp lane from 1 to 5.\r\n");
    EXPECT_EQ(stored_zed().turns, turns);
    EXPECT_EQ(stored_zed().sector, 1);
}

TEST_F(MoveTest, the_route_breaks_between_entries_before_column_80) {
    // Explored sectors are printed plain and unexplored ones in parentheses, so 1 to 8 stand bare
    // and 9 to 15 are bracketed. That line is 77 characters long and still fits unbroken; 14 hops
    // at 3 turns make the 42 in the heading.
    for (int32_t s = 2; s <= 8; s++) expl_set(0, s);
    std::string out = run("N", [] { cmd_move(15); });
    EXPECT_EQ(out,
              "\r\nThe shortest path (14 hops, 42 turns) from sector 1 to sector 15 is:\r\n"
              "1 > 2 > 3 > 4 > 5 > 6 > 7 > 8 > (9) > (10) > (11) > (12) > (13) > (14) > (15)\r\n\r\n"
              "Engage the Autopilot? (Y/N/S=single step/E=express) [Y] N\r\n");
    EXPECT_EQ(stored_zed().sector, 1);

    // A long route through two-digit sectors: each line ends before column 80 and
    // every sector number is whole, in order.
    for (int32_t s = 15; s < 40; s++) lanes(s, {s + 1});
    save();
    std::vector<int> want(40);
    // The route is plotted separately as the reference for the screen text. The buffer holds 40
    // entries, enough for a course through every sector, and is then cut to the length returned.
    want.resize(static_cast<size_t>(plot_course(1, 40, want.data(), 40, 1)));
    ASSERT_GT(want.size(), 30u);
    out = run("N", [] { cmd_move(40); });
    // The 5 skips "is:" and its line end, so the cut-out text starts at the first sector number
    // and stops before the blank line above the question.
    const size_t from = out.find("is:\r\n") + 5, to = out.find("\r\n\r\nEngage");
    ASSERT_LT(from, to) << out;
    std::string route = out.substr(from, to - from);
    std::vector<int> shown;
    size_t at = 0;
    while (at < route.size()) {
        size_t end = route.find("\r\n", at);
        if (end == std::string::npos) end = route.size();
        std::string line = route.substr(at, end - at);
        EXPECT_LE(line.size(), 79u) << line;
        // With the signs blanked, only numbers remain for the stream to read. A sector number
        // broken across two lines would be read as two numbers, and the comparison with the
        // plotted route would fail.
        for (char& c : line)
            if (c == '>' || c == '(' || c == ')') c = ' ';
        std::istringstream numbers(line);
        for (int n; numbers >> n;) shown.push_back(n);
        at = end + 2;
    }
    EXPECT_EQ(shown, want);
}

TEST_F(MoveTest, express_flies_to_the_destination_without_stopping) {
    db.sectors[3].port_class = 2;  // would stop a normal run
    std::string out = run("E", [] { cmd_move(6); });
    EXPECT_EQ(count(out, "Stop in this sector"), 0) << out;
    EXPECT_EQ(count(out, "Auto Warping to Sector"), 5);
    EXPECT_NE(out.find("Auto Warping to Sector 6\r\n\r\nArriving at your destination.\r\n\r\nSector  : 6 "),
              std::string::npos)
        << out;
    player_rec p = stored_zed();
    EXPECT_EQ(p.sector, 6);
    EXPECT_EQ(p.prev_sector, 5);
    // Five warps at 3 turns take 15 of the 100. Each enters a new sector for 1 experience and
    // posts two events, one for the sector left and one for the sector entered, which makes 10.
    EXPECT_EQ(p.turns, 85);
    EXPECT_EQ(p.experience, 5);
    EXPECT_EQ(posted().size(), 10u);
}

TEST_F(MoveTest, normal_mode_stops_where_something_is_there) {
    struct row {
        const char* what;
        void (*place)(int32_t s);
        bool stops;
    };
    // Each row puts one thing into sector 3, halfway along the run from 1 to 5. Rows marked true
    // must end the run there when the caller answers Y; the rest must let it pass with no
    // question. The last ones matter as much as the first: a stop for a cloaked trader would give
    // him away.
    const row rows[] = {
        {"a destroyed port", [](int32_t s) { db.sectors[s].port_class = 4, db.sectors[s].port_destroyed = 1; }, true},
        {"a planet", [](int32_t s) { db.planets[2].in_use = 1, db.planets[2].sector = s; }, true},
        {"a trader", [](int32_t s) { add_trader(3, "Ann", s); }, true},
        // A Ferrengi never wanders into FedSpace, so it stays put in 3 while Zed comes.
        {"a Ferrengi", [](int32_t s) { db.npcs[0].in_use = 1, db.npcs[0].kind = npc_ferrengi, db.npcs[0].sector = s; },
         true},
        {"fighters", [](int32_t s) { db.sectors[s].fighters = 1; }, true},
        {"Armid mines", [](int32_t s) { db.sectors[s].armids = 1; }, true},
        {"debris", [](int32_t s) { db.sectors[s].navhaz = 1; }, true},
        {"a beacon", [](int32_t s) { str_ncpy(db.sectors[s].beacon, "Hi", 42); }, false},
        {"Limpet mines", [](int32_t s) { db.sectors[s].limpets = 9, db.sectors[s].limpet_owner = 3; }, false},
        {"a photon disruption", [](int32_t s) { db.sectors[s].photon_until = plat_now() + 60; }, false},
        {"a cloaked stranger", [](int32_t s) { add_trader(3, "Ann", s).cloaked = 1; }, false},
        {"a trader at rest in a citadel", [](int32_t s) { add_trader(3, "Ann", s).citadel_rest = 1; }, false},
    };
    for (const row& r : rows) {
        // A fresh copy of sector 3 and of the tables it touches for each case.
        db.sectors[3] = sector_rec{};
        // A cleared record would have port class 0, so -1 is set to mean no port. Otherwise the
        // rows that expect no stop would not be testing their own object alone.
        db.sectors[3].port_class = -1;
        // Clearing the sector wiped its warps as well; without these links no route would lead on
        // from 3 to 5.
        link(3, 2);
        link(3, 4);
        db.players[3] = player_rec{};
        db.planets[2] = planet_rec{};
        db.npcs[0] = npc_rec{};
        zed().sector = 1;
        zed().turns = 100;
        r.place(3);
        // Y engages; at a stop Y ends the run there.
        std::string out = run(r.stops ? "YY" : "Y", [] { cmd_move(5); });
        EXPECT_EQ(count(out, "Stop in this sector (Y,N,E,I,R,S,D,P,?) [N] ? "), r.stops ? 1 : 0) << r.what << "\n" << out;
        EXPECT_EQ(stored_zed().sector, r.stops ? 3 : 5) << r.what;
    }
}

TEST_F(MoveTest, the_stop_prompt_goes_on_switches_to_express_or_shows_the_sector) {
    // The fighters are Zed's own, owner code 1 for slot 0, and they still stop a normal run.
    for (int32_t s : {2, 3, 4}) db.sectors[s].fighters = 1, db.sectors[s].fig_owner = 1;
    // Stop in 2: ? lists the keys, D shows the sector again, Enter goes on; stop in
    // 3: E goes on in express, so 4 passes without a stop.
    std::string out = run("\r?D\rE", [] { cmd_move(6); });
    // Three of the four prompts belong to sector 2, because ? and D each ask again after their
    // output; the fourth is in sector 3. Sector 2 itself is displayed twice, on arrival and for D.
    EXPECT_EQ(count(out, "Stop in this sector"), 4) << out;
    EXPECT_NE(out.find("Y stop here  N continue  E express  I info  R port report\r\nS scan  D display  P port\r\n"),
              std::string::npos);
    EXPECT_EQ(count(out, "Sector  : 2 "), 2);
    EXPECT_NE(out.find("[N] ? E\r\nAuto Warping to Sector 4\r\nAuto Warping to Sector 5\r\n"), std::string::npos)
        << out;
    EXPECT_EQ(stored_zed().sector, 6);
}

TEST_F(MoveTest, single_step_asks_in_every_sector_but_the_destination) {
    // S starts the run and the two Enters answer the questions in 2 and 3. Sector 4 is the
    // destination and asks nothing, so no further key is needed.
    std::string out = run("S\r\r", [] { cmd_move(4); });
    EXPECT_EQ(count(out, "Stop in this sector"), 2) << out;
    EXPECT_NE(out.find("Arriving at your destination."), std::string::npos);
    EXPECT_EQ(stored_zed().sector, 4);
}

TEST_F(MoveTest, an_autopilot_run_ends_where_the_turns_run_out) {
    // Seven turns pay for two warps, 1 to 2 and 2 to 3, and leave 1. The third is refused, and the
    // run ends with a display of sector 3 in place of the arrival message.
    zed().turns = 7;
    std::string out = run("E", [] { cmd_move(6); });
    EXPECT_NE(out.find("Auto Warping to Sector 3\r\nYou don't have enough turns left (need 3, have 1).\r\n"
                       "\r\nSector  : 3 in The Federation.\r\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Arriving"), std::string::npos);
    player_rec p = stored_zed();
    EXPECT_EQ(p.sector, 3);
    EXPECT_EQ(p.turns, 1);
}

TEST_F(MoveTest, the_avoid_list_is_kept_when_it_can_and_cleared_when_it_blocks) {
    // 1 reaches 3 through 2 only; 20 reaches 22 through 21 or 23.
    lanes(20, {21, 23});
    lanes(21, {22});
    lanes(23, {22});
    // The entries sit in slots 4 and 7 with empty ones before them, so a search that stopped at
    // the first zero would miss them.
    zed().avoids[4] = 21;
    zed().avoids[7] = 2;
    zed().sector = 20;
    std::string out = run("N", [] { cmd_move(22); });
    // The way through 23 is as short as the one through 21, so the list can be honoured and must
    // survive. Zed was put into 20 by hand, which does not mark it as explored, hence its
    // parentheses.
    EXPECT_NE(out.find("\r\n(20) > (23) > (22)\r\n"), std::string::npos) << out;
    EXPECT_EQ(stored_zed().avoids[4], 21);

    lanes(1, {2});
    lanes(2, {3});
    zed().sector = 1;
    // Sector 2 is the only way from 1 to 3. The search that honours the list fails, the list is
    // cleared as a whole, and the route is found without it.
    out = run("N", [] { cmd_move(3); });
    EXPECT_EQ(out.find("No route avoids your avoided sectors; the avoid list has been cleared.\r\n"
                       "\r\nThe shortest path (2 hops, 6 turns) from sector 1 to sector 3 is:\r\n"),
              0u)
        << out;
    for (int32_t a : stored_zed().avoids) EXPECT_EQ(a, 0);

    // No lane leads to 20, so even with an empty avoid list there is no route, and the command
    // ends with that one message.
    out = run("", [] { cmd_move(20); });
    EXPECT_EQ(out, "Your computer can find no route to that sector.\r\n");
}

TEST_F(MoveTest, retreat_goes_back_only_along_a_lane) {
    // Retreat aims at prev_sector, so a real move has to come first. Going back swaps the two: Zed
    // is in 1 and his previous sector is now 2.
    run("", [] { cmd_move(2); });
    std::string out = run("", [] { cmd_retreat(); });
    EXPECT_EQ(out.find("Warping to Sector 1\r\n"), 0u) << out;
    EXPECT_EQ(stored_zed().sector, 1);
    EXPECT_EQ(stored_zed().prev_sector, 2);

    // Through a one-way lane: no way back.
    zed().sector = 20;
    run("", [] { cmd_move(21); });
    ASSERT_EQ(stored_zed().sector, 21);
    out = run("", [] { cmd_retreat(); });
    EXPECT_EQ(out, "You can't retrace your steps from here.\r\n");
    // A previous sector of 0 means there is nowhere to return to, and it gets the same refusal as
    // a missing lane.
    zed().prev_sector = 0;
    out = run("", [] { cmd_retreat(); });
    EXPECT_EQ(out, "You can't retrace your steps from here.\r\n");
    EXPECT_EQ(stored_zed().sector, 21);
}

TEST_F(MoveTest, transwarp_jumps_on_a_homing_signal_for_fuel_and_one_warps_turns) {
    give_twarp(12);
    db.sectors[5].fighters = 1;
    // A jump needs fighters of the trader's in the target sector as its homing signal. One is
    // enough.
    db.sectors[5].fig_owner = player_owner_code(0);
    std::string out = run("5\rY", [] { cmd_twarp(0); });
    EXPECT_EQ(out.find("TransWarp to which sector? 5\r\n"
                       "The jump will use 12 units of Fuel Ore. You carry 12.\r\n"
                       "Engage TransWarp? Yes\r\n"
                       "The stars stretch into lines... and snap back.\r\n"
                       "\r\nSector  : 5 in The Federation.\r\n"),
              0u)
        << out;
    player_rec p = stored_zed();
    EXPECT_EQ(p.sector, 5);
    EXPECT_EQ(p.prev_sector, 1);
    EXPECT_EQ(p.cargo[0], 0);
    // The jump covers four lanes but costs the 3 turns of a single warp. It marks the sector as
    // explored, yet gives no experience for it, unlike a warp by lane.
    EXPECT_EQ(p.turns, 97);
    EXPECT_EQ(p.experience, 0);
    EXPECT_EQ(expl_get(0, 5), 1);
    EXPECT_EQ(posted(), (std::vector<std::string>{"1: Zed's ship vanishes in a TransWarp flash.",
                                                  "5: Zed TransWarps into the sector!"}));
    // 5 and 1 are not neighbours: no retreat straight back.
    out = run("", [] { cmd_retreat(); });
    EXPECT_EQ(out, "You can't retrace your steps from here.\r\n");

    // The move command offers the drive for a sector out of reach of one warp.
    zed().cargo[0] = 30;
    db.sectors[9].fighters = 1;
    db.sectors[9].fig_owner = player_owner_code(0);
    // The first Y accepts the offer of the drive, the second engages it. Sectors 5 and 9 are four
    // lanes apart, like 1 and 5, so the jump again takes 12 units: 30 - 12 = 18.
    out = run("YY", [] { cmd_move(9); });
    EXPECT_EQ(out.find("Do you want to make this jump with your TransWarp drive? Yes\r\n"
                       "The jump will use 12 units of Fuel Ore. You carry 30.\r\n"),
              0u)
        << out;
    EXPECT_EQ(stored_zed().sector, 9);
    EXPECT_EQ(stored_zed().cargo[0], 18);
}

TEST_F(MoveTest, transwarp_refusals_change_nothing) {
    // Cal's slot 2 gives owner code 3, used by the row with another corporation's fighters. He is
    // in corporation 2 and Zed in 1 there, so the signal is not shared.
    add_trader(2, "Cal", 30).corp = 2;
    struct row {
        const char* what;
        const char* keys;
        void (*setup)(player_rec& z, sector_rec& target);
        const char* says;  // the whole output
    };
    // The rows follow the order in which the command refuses: drive, destination, route, homing
    // signal, fuel, the caller's answer and last the turns. The text in says is compared as a
    // whole, so a check that moved to another place would show up. In the last row the second
    // Enter takes the default Yes.
    const row rows[] = {
        {"no drive on the hull", "", [](player_rec& z, sector_rec&) { z.ship_type = hull_cruiser; },
         "Your ship has no TransWarp drive.\r\n"},
        {"no drive fitted", "", [](player_rec& z, sector_rec&) { z.twarp_type = 0; },
         "Your ship has no TransWarp drive.\r\n"},
        {"empty answer", "\r", [](player_rec&, sector_rec&) {}, "TransWarp to which sector? \r\n"},
        {"sector 0", "0\r", [](player_rec&, sector_rec&) {},
         "TransWarp to which sector? 0\r\nInvalid destination.\r\n"},
        {"here", "1\r", [](player_rec&, sector_rec&) {}, "TransWarp to which sector? 1\r\nInvalid destination.\r\n"},
        {"past the universe", "41\r", [](player_rec&, sector_rec&) {},
         "TransWarp to which sector? 41\r\nInvalid destination.\r\n"},
        {"no route", "20\r", [](player_rec&, sector_rec&) {}, "TransWarp to which sector? 20\r\nNo route exists.\r\n"},
        {"no fighters there", "5\r", [](player_rec&, sector_rec& t) { t.fighters = 0; },
         "TransWarp to which sector? 5\r\n"
         "The drive needs a homing signal - you have no fighters in that sector.\r\n"},
        {"another corporation's fighters", "5\r", [](player_rec& z, sector_rec& t) { z.corp = 1, t.fig_owner = 3; },
         "TransWarp to which sector? 5\r\n"
         "The drive needs a homing signal - you have no fighters in that sector.\r\n"},
        {"fighters of nobody", "5\r", [](player_rec&, sector_rec& t) { t.fig_owner = 0; },
         "TransWarp to which sector? 5\r\n"
         "The drive needs a homing signal - you have no fighters in that sector.\r\n"},
        {"one Fuel Ore short", "5\r", [](player_rec& z, sector_rec&) { z.cargo[0] = 11; },
         "TransWarp to which sector? 5\r\n"
         "The jump will use 12 units of Fuel Ore. You carry 11.\r\nNot enough Fuel Ore.\r\n"},
        {"declined", "5\rN", [](player_rec&, sector_rec&) {},
         "TransWarp to which sector? 5\r\n"
         "The jump will use 12 units of Fuel Ore. You carry 12.\r\nEngage TransWarp? No\r\n"},
        {"too few turns", "5\r\r", [](player_rec& z, sector_rec&) { z.turns = 2; },
         "TransWarp to which sector? 5\r\n"
         "The jump will use 12 units of Fuel Ore. You carry 12.\r\nEngage TransWarp? Yes\r\n"
         "You don't have enough turns left (need 3, have 2).\r\n"},
    };
    for (const row& r : rows) {
        // Rows alter the hull, drive, fuel, corporation, turns and fighters, so all of these are
        // set back to a jump that would succeed. Each row then has one reason to fail.
        give_twarp(12);
        zed().turns = 100;
        zed().corp = 0;
        zed().sector = 1;
        db.sectors[5].fighters = 1;
        db.sectors[5].fig_owner = player_owner_code(0);
        r.setup(zed(), db.sectors[5]);
        // Copied after setup(), because the comparison must be with the row's own values, such as
        // 11 units of fuel or 2 turns.
        player_rec before = zed();
        std::string out = run(r.keys, [] { cmd_twarp(0); });
        EXPECT_EQ(out, r.says) << r.what;
        player_rec p = stored_zed();
        EXPECT_EQ(p.sector, 1) << r.what;
        EXPECT_EQ(p.cargo[0], before.cargo[0]) << r.what;
        EXPECT_EQ(p.turns, before.turns) << r.what;
    }
}

// Another node, run while the caller ponders "Engage TransWarp?": it takes the
// Fuel Ore out of Zed's hold.
const std::string* other_node_dir = nullptr;
// The caller's end of the connection, through which the hook types the answer once the fuel is
// gone.
int other_node_caller_fd = -1;
void other_node_burns_the_fuel() {
    // The hook removes itself first, so that it runs once and does not fork again at the next wait
    // for a key.
    t_idle_hook = nullptr;
    pid_t pid = fork();
    if (pid == 0) {
        int rc = db_open(other_node_dir->c_str());
        if (rc == 0) {
            db_lock();
            db.players[0].cargo[0] = 5;
            db_dirty_pl(0);
            db_unlock();
        }
        // _exit() ends the child without running the exit handlers and buffered output it
        // inherited from the test process.
        _exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    // Waiting for the child fixes the order: the fuel is down to 5 in the game files before the Y
    // is sent.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(write(other_node_caller_fd, "Y", 1), 1);
}

TEST_F(MoveTest, transwarp_checks_the_fuel_again_under_the_lock) {
    give_twarp(12);
    db.sectors[5].fighters = 1;
    db.sectors[5].fig_owner = player_owner_code(0);
    other_node_dir = &dir.path;
    other_node_caller_fd = caller_fd;
    // Only the sector number is typed ahead. The question about engaging must find no key waiting,
    // or the hook would have no chance to run before the answer.
    std::string out = run("5\r", [] {
        t_idle_hook = other_node_burns_the_fuel;
        cmd_twarp(0);
    });
    EXPECT_EQ(out,
              "TransWarp to which sector? 5\r\n"
              "The jump will use 12 units of Fuel Ore. You carry 12.\r\nEngage TransWarp? Yes\r\n");
    player_rec p = stored_zed();
    // The screen promised 12 units, but the hold contains 5 when the jump is carried out, so it
    // does not happen. The other node's 5 stays in the file, no turns are charged and no sector is
    // told of a jump.
    EXPECT_EQ(p.sector, 1);
    EXPECT_EQ(p.cargo[0], 5);
    EXPECT_EQ(p.turns, 100);
    EXPECT_TRUE(posted().empty());
}

}  // namespace
