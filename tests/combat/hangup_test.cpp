// A caller lost at a question of the fighters that meet his arrival (a hang-up or
// the inactivity time-out) is not let through: he falls back as a retreat takes
// him, under the same covering fire, through the real door.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "rules/rules.h"
#include "support/door_game.h"
#include "support/game_records.h"
#include "support/session_driver.h"

namespace {

constexpr int32_t guards = 1000;     // their cover fire on a retreat: 1,000 / 20 = 50
constexpr int32_t shields = 100;     // enough to take it whole, so no draw decides
constexpr int32_t credits = 5000;    // enough for the toll of 3,000
constexpr int32_t mercenaries = 20000;

struct lost_case {
    const char* how;
    int32_t mode;            // the guards' mode: 0 defensive, 2 toll
    int32_t fighters;        // aboard the arriving ship
    const char* first_keys;  // answers given before the caller is lost
    const char* question;    // where he is lost
    bool idle;               // lost to the inactivity time-out instead of a hang-up
};

TEST(ArrivalHangUp, a_caller_lost_at_any_question_of_the_fighters_falls_back_under_their_fire) {
    const lost_case cases[] = {
        {"hangs up at the toll", 2, 0, "", "(P)ay the toll, (A)ttack or (R)etreat? ", false},
        {"hangs up at attack or retreat", 0, 10, "", "(A)ttack or (R)etreat? ", false},
        {"hangs up at the fighters to send", 0, 10, "A", "How many fighters do you wish to use (0-10) [10]? ",
         false},
        {"times out at the toll", 2, 0, "", "(P)ay the toll, (A)ttack or (R)etreat? ", true},
    };
    for (const lost_case& lc : cases) {
        SCOPED_TRACE(lc.how);
        door_game g;
        const door_game::lane w = g.open_lane();
        g.edit([&] {
            player_rec& p = door_ready_trader(0, "Runner", w.from);
            p.fighters = lc.fighters;
            p.shields = shields;
            p.credits = credits;
            db_dirty_pl(0);
            sector_rec& s = db.sectors[w.to];
            s.fighters = guards;
            s.fig_owner = mercenaries;
            s.fig_mode = lc.mode;
            db_dirty_sec(w.to);
        });

        caller c;
        const std::string node_dir = g.path + "/node1";
        std::filesystem::create_directories(node_dir);
        write_door32(node_dir, 0, "Runner Caller", "Runner", 1, 60);
        std::vector<std::string> args{"-D", node_dir + "/DOOR32.SYS", "DATA=" + g.path, "-NOLOCAL"};
        if (lc.idle) args.insert(args.end(), {"-I", "6"});
        c.node = node_start(args);
        door_to_prompt(c);
        type(c, std::to_string(w.to) + "\r");
        if (*lc.first_keys) {
            ASSERT_TRUE(see(c, "(A)ttack or (R)etreat? ")) << c.screen();
            type(c, lc.first_keys);
        }
        ASSERT_TRUE(see(c, lc.question)) << c.screen();
        if (lc.idle)
            ASSERT_TRUE(see(c, "Inactivity timeout.", 15000)) << c.screen();
        else
            node_hangup(c.node);
        EXPECT_EQ(node_wait_exit(c.node), 0);

        g.read([&] {
            const player_rec& p = db.players[0];
            EXPECT_EQ(p.sector, w.from);
            EXPECT_EQ(p.prev_sector, w.to);
            EXPECT_EQ(p.shields, shields - guards / 20);
            EXPECT_EQ(p.credits, credits);
            EXPECT_EQ(p.fighters, lc.fighters);
            EXPECT_EQ(p.online, 0);
            const sector_rec& s = db.sectors[w.to];
            EXPECT_EQ(s.fighters, guards);
            EXPECT_EQ(s.toll_credits, 0);
        });
    }
}

}  // namespace
