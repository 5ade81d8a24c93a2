// Shared pieces of the session tests.
#include "session/session_fixture.h"

#include <gtest/gtest.h>

#include "db/db.h"
#include "platform/platform.h"

// Plays one whole call in a local caller, so each use starts a new door session and ends it. The
// exit code is checked with EXPECT, so a wrong code fails the test that called this but does not
// stop it.
void session_register(const game_dir& g, const std::string& real_name, const std::string& alias,
                     const std::string& ship) {
    caller c;
    start_caller(c, g, real_name, alias, 1);
    register_to_prompt(c, alias, ship);
    EXPECT_EQ(quit_and_exit(c), 0);
}

void welcome_to_prompt(caller& c) { door_to_prompt(c); }

int quit_and_exit(caller& c) {
    type(c, "Q");
    EXPECT_TRUE(see(c, "Are you sure you want to leave the game?")) << c.screen();
    type(c, "Y");
    EXPECT_TRUE(see(c, "Safe travels, trader.")) << c.screen();
    return node_wait_exit(c.node);
}

// ASSERT_EQ returns from this function only: if the game does not open, the calling test runs on
// with the record unedited.
void edit_trader(const game_dir& g, int idx, const std::function<void(player_rec&)>& edit) {
    ASSERT_EQ(db_open(g.path.c_str()), 0);
    db_lock();
    edit(db.players[idx]);
    db_dirty_pl(idx);
    db_unlock();
    db_close();
}

game_hdr read_header(const game_dir& g) {
    game_hdr h{};
    EXPECT_EQ(db_open(g.path.c_str()), 0);
    h = db.hdr;
    db_close();
    return h;
}

player_rec read_trader(const game_dir& g, int idx) {
    player_rec p{};
    EXPECT_EQ(db_open(g.path.c_str()), 0);
    // An index outside 0 to max_players - 1 returns the zeroed record.
    if (idx >= 0 && idx < db.hdr.max_players) p = db.players[idx];
    db_close();
    return p;
}

int day_number(int days_ago) {
    int y = 0, m = 0, d = 0;
    plat_localtime(plat_now() - days_ago * 86400, &y, &m, &d, nullptr, nullptr, nullptr);
    // Year 2000, month 3, day 5 gives 20000000 + 300 + 5 = 20000305.
    return y * 10000 + m * 100 + d;
}
