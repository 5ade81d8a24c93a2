// A trader is the whole name the BBS gave: callers whose names agree in the first
// 39 characters (all a record's bbs_name keeps) are different traders, and a record
// written before the whole name was kept is found as before and gains it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "session/session_fixture.h"

namespace {

const std::string common = "Bartholomew Maximilian Fitzgerald-Hunti";  // 39 characters

bool has_digest(const player_rec& p) {
    static const uint8_t zero[sizeof p.name_digest] = {};
    return p.name_tag == 1 && std::memcmp(p.name_digest, zero, sizeof zero) != 0;
}

// Starts name's call and answers whether he was taken for a newcomer; a known
// trader is brought to his prompt and quits.
bool call_is_new(const game_dir& g, const std::string& name, const std::string& alias, int node) {
    caller c;
    start_caller(c, g, name, alias, node);
    // The welcome of a newcomer, or the welcome screens of a known trader.
    auto shown = [&](const char* text) { return c.node.out.find(text) != std::string::npos; };
    for (int i = 0; i < 200 && !shown("newcomer") && !shown("Traders registered"); i++)
        node_drain(c.node, 50);
    bool fresh = shown("newcomer");
    EXPECT_TRUE(fresh || shown("Traders registered")) << c.screen();
    if (fresh)
        register_to_prompt(c, alias, "Ship");
    else
        welcome_to_prompt(c);
    EXPECT_EQ(quit_and_exit(c), 0);
    return fresh;
}

}  // namespace

TEST(SessionIdentity, two_bbs_names_that_agree_in_their_first_39_characters_are_two_traders) {
    ASSERT_EQ(common.size(), 39u);
    game_dir g;
    EXPECT_TRUE(call_is_new(g, common + "ngton", "Alpha", 1));
    EXPECT_TRUE(call_is_new(g, common + "ngdon", "Beta", 2));
    // Each finds his own trader again, in any letter case.
    EXPECT_FALSE(call_is_new(g, common + "NGTON", "x", 1));
    EXPECT_FALSE(call_is_new(g, common + "ngdon", "x", 2));
    player_rec a = read_trader(g, 0), b = read_trader(g, 1);
    EXPECT_STREQ(a.alias, "Alpha");
    EXPECT_STREQ(b.alias, "Beta");
    EXPECT_TRUE(has_digest(a));
    EXPECT_TRUE(has_digest(b));
    EXPECT_NE(std::memcmp(a.name_digest, b.name_digest, sizeof a.name_digest), 0);
    EXPECT_EQ(read_trader(g, 2).in_use, 0);
}

TEST(SessionIdentity, an_older_record_matches_on_39_characters_and_gains_the_whole_name) {
    game_dir g;
    EXPECT_TRUE(call_is_new(g, common + "ngton", "Alpha", 1));
    // As an older version wrote it: no whole-name identity.
    edit_trader(g, 0, [](player_rec& p) {
        p.name_tag = 0;
        std::memset(p.name_digest, 0, sizeof p.name_digest);
    });
    EXPECT_FALSE(call_is_new(g, common + "ngton", "x", 1));
    player_rec a = read_trader(g, 0);
    EXPECT_TRUE(has_digest(a));
    // From now on only that whole name is this trader.
    EXPECT_TRUE(call_is_new(g, common + "ngdon", "Beta", 2));
    EXPECT_STREQ(read_trader(g, 1).alias, "Beta");
    EXPECT_FALSE(call_is_new(g, common + "ngton", "x", 1));
    EXPECT_EQ(read_trader(g, 2).in_use, 0);
}
