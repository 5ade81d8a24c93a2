// Moving through the real door: a caller types a sector number and flies the
// autopilot, and the game files show him where he went.
#include <gtest/gtest.h>

#include <string>

#include "db/db.h"
#include "rules/rules.h"
#include "support/door_game.h"
#include "support/session_driver.h"

namespace {

TEST(NavDoor, a_trader_moves_by_typed_number_and_by_autopilot_and_stays_there) {
    game_dir dir;
    caller n;
    start_caller(n, dir, "Nora Vance", "Nora", 1);
    register_to_prompt(n, "Nora", "Wanderer");

    // Sol's lanes lead to 2..7; 8 and 9 hang below the FedSpace ring.
    type(n, "2\r");
    ASSERT_TRUE(see(n, "Warping to Sector 2\n\nSector  : 2 in The Federation.")) << n.screen();
    ASSERT_TRUE(see(n, "(?=Help)? ")) << n.screen();
    type(n, "M");
    ASSERT_TRUE(see(n, "To which sector? [1] ")) << n.screen();
    type(n, "9\r");
    ASSERT_TRUE(see(n, "The shortest path (2 hops, ")) << n.screen();
    ASSERT_TRUE(see(n, "Engage the Autopilot?")) << n.screen();
    type(n, "E");
    ASSERT_TRUE(see(n, "Auto Warping to Sector 8\nAuto Warping to Sector 9\n\nArriving at your destination.")) << n.screen();
    ASSERT_TRUE(see(n, "(?=Help)? ")) << n.screen();

    type(n, "Q");
    ASSERT_TRUE(see(n, "Are you sure you want to leave the game?")) << n.screen();
    type(n, "Y");
    EXPECT_EQ(node_wait_exit(n.node), 0);

    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    int idx = find_player("Nora");
    ASSERT_GE(idx, 0);
    EXPECT_EQ(db.players[idx].sector, 9);
    EXPECT_EQ(db.players[idx].prev_sector, 8);
    db_close();
}

}  // namespace
