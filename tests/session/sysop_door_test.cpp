// The sysop at work through the real door while traders play on other nodes:
// an edit the trader sees at his next refresh, a value outside its range asked
// again, a broadcast that reaches every node, and the daily pass on demand.
#include <gtest/gtest.h>

#include <string>

#include "db/db.h"
#include "session/session_fixture.h"

namespace {

constexpr int sysop_security = 255;  // the BBS's sysop; SysopLevel is left at its default

// The sysop's caller on node 1 and a trader's on the given node, both at the prompt.
void sysop_and_trader(caller& sysop, caller& trader, const game_dir& g, const std::string& alias, int node) {
    start_caller(sysop, g, "Sam Operator", "Sam", 1, 60, sysop_security);
    register_to_prompt(sysop, "Sam", "Console");
    start_caller(trader, g, alias + " Caller", alias, node);
    register_to_prompt(trader, alias, "Wanderer");
}

TEST(SysopDoor, an_edit_reaches_the_trader_on_another_node_and_a_value_out_of_range_is_asked_again) {
    game_dir g;
    caller sam, bravo;
    sysop_and_trader(sam, bravo, g, "Bravo", 2);

    type(sam, "~");
    ASSERT_TRUE(see(sam, "Sysop command? ")) << sam.screen();
    type(sam, "E");
    ASSERT_TRUE(see(sam, "Player name: ")) << sam.screen();
    type(sam, "bra\r");
    ASSERT_TRUE(see(sam, "Credits [")) << sam.screen();
    ASSERT_TRUE(see(sam, "]: ")) << sam.screen();
    type(sam, "4321\r");
    ASSERT_TRUE(see(sam, "Turns [")) << sam.screen();
    ASSERT_TRUE(see(sam, "]: ")) << sam.screen();
    type(sam, "65001\r");
    ASSERT_TRUE(see(sam, "65001\nPlease enter a value from 0 to 65,000: ")) << sam.screen();
    type(sam, "123\r");
    for (const char* next : {"Fighters [", "Sector [", "Experience [", "Alignment [", "Ship type 0-15 [", "Holds ["}) {
        ASSERT_TRUE(see(sam, next)) << next << sam.screen();
        ASSERT_TRUE(see(sam, "]: ")) << sam.screen();
        type(sam, "\r");
    }
    ASSERT_TRUE(see(sam, "Saved.\n")) << sam.screen();
    ASSERT_TRUE(see(sam, "Sysop command? ")) << sam.screen();

    // Bravo's next look at his record shows the sysop's values.
    type(bravo, "/");
    ASSERT_TRUE(see(bravo, " Turns 123 Creds 4,321 ")) << bravo.screen();
    ASSERT_TRUE(see(bravo, "(?=Help)? ")) << bravo.screen();

    type(sam, "Q");
    ASSERT_TRUE(see(sam, "(?=Help)? ")) << sam.screen();
    EXPECT_EQ(quit_and_exit(bravo), 0);
    EXPECT_EQ(quit_and_exit(sam), 0);
    const player_rec b = read_trader(g, 1);
    EXPECT_EQ(b.credits, 4321);
    EXPECT_EQ(b.turns, 123);
}

TEST(SysopDoor, a_broadcast_reaches_every_node_and_the_daily_pass_runs_on_demand) {
    game_dir g;
    caller sam, bravo, charlie;
    sysop_and_trader(sam, bravo, g, "Bravo", 2);
    start_caller(charlie, g, "Charlie Caller", "Charlie", 3);
    register_to_prompt(charlie, "Charlie", "Comet");
    const int32_t days_before = read_header(g).days_run;

    // Nobody but the sysop gets anything from "~": the key after it answers at once.
    type(charlie, "~X");
    ASSERT_TRUE(see(charlie, "X\nUnknown command.")) << charlie.screen();
    EXPECT_EQ(charlie.screen().find("Sysop"), std::string::npos);

    type(sam, "~B");
    ASSERT_TRUE(see(sam, "Message: ")) << sam.screen();
    type(sam, "Hello all\r");
    for (caller* c : {&sam, &bravo, &charlie}) ASSERT_TRUE(see(*c, "SYSOP: Hello all\n")) << c->screen();

    type(sam, "M");
    ASSERT_TRUE(see(sam, "Maintenance complete.\n")) << sam.screen();
    ASSERT_TRUE(see(sam, "Sysop command? ")) << sam.screen();
    type(sam, "\r");
    ASSERT_TRUE(see(sam, "(?=Help)? ")) << sam.screen();
    EXPECT_EQ(read_header(g).days_run, days_before + 1);

    EXPECT_EQ(quit_and_exit(charlie), 0);
    EXPECT_EQ(quit_and_exit(bravo), 0);
    EXPECT_EQ(quit_and_exit(sam), 0);
}

}  // namespace
