// One process plays a trader at a time: a second call for the same caller on the
// same node (a local session is always node 0, a BBS may give a static node line)
// is refused while the first one plays, and takes over once that process is gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "db/db.h"
#include "session/session_fixture.h"
#include "support/game_records.h"

namespace {

TEST(SessionClaim, a_second_process_on_the_same_node_leaves_the_live_trader_alone_until_it_is_gone) {
    game_dir g;
    ASSERT_EQ(db_open(g.path.c_str()), 0);
    db_lock();
    door_ready_trader(0, "John", 1);
    door_ready_trader(1, "Wanda", 1);
    db_dirty_pl(0);
    db_dirty_pl(1);
    db_unlock();
    db_close();

    caller wanda, first;
    start_caller(wanda, g, "Wanda Caller", "Wanda", 3);
    welcome_to_prompt(wanda);
    start_caller(first, g, "John Caller", "John", 1);
    welcome_to_prompt(first);
    ASSERT_TRUE(see(wanda, "John has entered the game.")) << wanda.screen();

    {
        caller second;
        start_caller(second, g, "John Caller", "John", 1);
        ASSERT_TRUE(see(second, "You are already playing on another node.")) << second.screen();
        ASSERT_TRUE(see(second, "[Pause]")) << second.screen();
        type(second, " ");
        EXPECT_EQ(node_wait_exit(second.node), 0);
    }
    const player_rec live = read_trader(g, 0);
    EXPECT_EQ(live.online, 1);
    EXPECT_EQ(live.node, 1);

    // John's own words on the comm-link come after anything the second process
    // posted: once Wanda reads them, she would have read a departure too.
    type(first, "`");
    ASSERT_TRUE(see(first, "type your message; a blank line ends it.")) << first.screen();
    type(first, "Still flying\r\r");
    ASSERT_TRUE(see(wanda, "Still flying")) << wanda.screen();
    EXPECT_EQ(strip_ansi(wanda.node.out).find("John has left the game."), std::string::npos) << wanda.screen();
    const std::string entries = strip_ansi(wanda.node.out);
    EXPECT_EQ(entries.find("John has entered the game."), entries.rfind("John has entered the game."))
        << "the refused process announced an entry";

    // A process killed outright cleans nothing up: its trader stays marked online
    // with a fresh heartbeat, yet the next call on that node takes him over at once.
    ASSERT_EQ(kill(first.node.pid, SIGKILL), 0);
    node_wait_exit(first.node);
    EXPECT_EQ(read_trader(g, 0).online, 1);
    caller again;
    start_caller(again, g, "John Caller", "John", 1);
    welcome_to_prompt(again);
    EXPECT_EQ(quit_and_exit(again), 0);
    EXPECT_EQ(read_trader(g, 0).online, 0);
    EXPECT_EQ(quit_and_exit(wanda), 0);
}

}  // namespace
