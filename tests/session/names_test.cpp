// Names from outside the keyboard (the BBS's drop file, or a record written by an
// older version) never reach a caller's terminal as control codes: they are
// cleaned when stored and again when shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "session/session_fixture.h"
#include "support/other_node.h"

namespace {

TEST(SessionNames, a_bbs_alias_with_terminal_codes_is_offered_and_stored_clean) {
    game_dir g;
    {
        caller c;
        start_caller(c, g, "Eve Adams", "\x1b\x07 Eve\x7f", 1);
        ASSERT_TRUE(see(c, "What alias would you like to use in the game? [Eve] ")) << c.screen();
        type(c, "\r");
        ASSERT_TRUE(see(c, "What do you want to name your ship?")) << c.screen();
        type(c, "Eden\r");
        ASSERT_TRUE(see(c, "Registration complete")) << c.screen();
        ASSERT_TRUE(see(c, "[Pause]")) << c.screen();
        type(c, " ");
        welcome_to_prompt(c);
        EXPECT_EQ(quit_and_exit(c), 0);
    }
    EXPECT_STREQ(read_trader(g, 0).alias, "Eve");
}

TEST(SessionNames, names_from_an_older_file_reach_other_callers_harmless) {
    // A title-setting sequence and a bell: what an older version stored as typed.
    static const char hostile[] = "Mal\x1b]0;pwned\x07";
    game_dir g;
    edit_trader(g, 0, [](player_rec& p) {
        p.in_use = 1;
        snprintf(p.alias, sizeof p.alias, "%s", hostile);
        snprintf(p.bbs_name, sizeof p.bbs_name, "Mal Content");
        p.sector = 1;
        p.online = 1;
        p.heartbeat = plat_now();
    });
    other_node(g.path, [] { news_add("%s was here.", hostile); });

    caller c;
    start_caller(c, g, "Bob Brown", "Bob", 2);
    register_to_prompt(c, "Bob", "Bobship");
    // The welcome screens showed the daily log.
    EXPECT_NE(strip_ansi(c.node.out).find("Mal?]0;pwned? was here.\n"), std::string::npos) << c.node.out;

    type(c, "#");
    ASSERT_TRUE(see(c, "Who's Playing")) << c.screen();
    ASSERT_TRUE(see(c, "Mal]0;pwned\n")) << c.screen();

    other_node(g.path, [] { evt_post(evt_fedcomm, 0, 1, "hello all"); });
    ASSERT_TRUE(see(c, "Incoming transmission from Mal]0;pwned on the Federation comm-link:\nhello all"))
        << c.screen();
    EXPECT_EQ(c.node.out.find("\x1b]0;"), std::string::npos);
    EXPECT_EQ(c.node.out.find("pwned\x07"), std::string::npos);
}

}  // namespace
