// A call from the BBS's side: registration, logging in again, the refusals, and
// what a new day or a long BBS name changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "session/session_fixture.h"

namespace {

// Walks one caller through registration in a real door process, then reads the stored record and
// calls again. The first caller lives in its own block, so that session has exited before the
// record is checked.
TEST(SessionLogin, new_caller_registers_past_refused_names_and_returns_as_the_same_trader) {
    game_dir g;
    {
        caller c;
        start_caller(c, g, "John Smith", "J", 1);
        ASSERT_TRUE(see(c, "Welcome to the frontier, newcomer.")) << c.screen();
        // Enter takes the BBS alias, a single letter here: refused like the rest,
        // each with its own reason.
        const std::string length = "That name won't do.  2 to 23 characters, please.";
        const std::string reserved = "That name belongs to the game itself.  Please choose another.";
        const std::string chars = "That name won't do: letters, digits, blanks and punctuation only, no | or `.";
        // Each row pairs what is typed with the refusal it must draw. An empty entry stands for
        // the offered "J", one character against a minimum of two. The reserved names are typed
        // once in lower and once in upper case, so a match that minds letter case would let one
        // through.
        const struct {
            const char* typed;
            const std::string& why;
        } refused[] = {{"", length}, {"x", length}, {"ferrengi", reserved}, {"NOBODY", reserved}, {"ab`c", chars}};
        for (const auto& r : refused) {
            // The offer in brackets must still be the BBS alias after each refusal, not the name
            // just refused.
            ASSERT_TRUE(see(c, "What alias would you like to use in the game? [J] ")) << r.typed;
            type(c, std::string(r.typed) + "\r");
            ASSERT_TRUE(see(c, r.why)) << r.typed << c.screen();
        }
        ASSERT_TRUE(see(c, "What alias would you like to use in the game?"));
        // The blanks at both ends must be trimmed and the one inside kept: the record read below
        // holds exactly "Star Lord".
        type(c, "  Star Lord  \r");
        ASSERT_TRUE(see(c, "What do you want to name your ship?"));
        // An empty ship name is accepted, unlike an empty alias with a bad default, and is stored
        // as "Unnamed".
        type(c, "\r");
        ASSERT_TRUE(see(c, "Registration complete, Star Lord.  Your Unnamed waits in sector 1.")) << c.screen();
        ASSERT_TRUE(see(c, "[Pause]"));
        type(c, " ");
        ASSERT_TRUE(see(c, "Traders registered: 1.")) << c.screen();
        welcome_to_prompt(c);
        EXPECT_EQ(quit_and_exit(c), 0);
    }
    player_rec p = read_trader(g, 0);
    EXPECT_STREQ(p.alias, "Star Lord");
    EXPECT_STREQ(p.bbs_name, "John Smith");
    EXPECT_STREQ(p.ship_name, "Unnamed");
    EXPECT_EQ(p.sector, 1);
    EXPECT_EQ(p.ship_type, 1);
    EXPECT_EQ(p.online, 0);
    // Turns, credits and holds are compared with this game's own header, so the test holds
    // whatever starting values the game is made with.
    game_hdr h = read_header(g);
    EXPECT_EQ(p.turns, h.turns_per_day);
    EXPECT_EQ(p.credits, h.start_credits);
    EXPECT_EQ(p.holds, h.start_holds);

    // The BBS name is matched ignoring case; no registration the second time, and
    // the welcome screens show the log line of the registration.
    caller c;
    // The BBS alias and the node differ from the first call as well, so the BBS name is what must
    // lead back to the trader in slot 0.
    start_caller(c, g, "JOHN SMITH", "Jo", 2);
    ASSERT_TRUE(see(c, "Daily Log")) << c.screen();
    ASSERT_TRUE(see(c, "Star Lord joined the universe as a new trader.")) << c.screen();
    welcome_to_prompt(c);
    EXPECT_EQ(c.node.out.find("newcomer"), std::string::npos);
    EXPECT_EQ(quit_and_exit(c), 0);
    EXPECT_EQ(read_header(g).max_players, 10);
    // Slot 1 is still free: a failed match would have registered a second trader there.
    EXPECT_EQ(read_trader(g, 1).in_use, 0);
}

TEST(SessionLogin, an_alias_taken_in_any_letter_case_is_refused) {
    game_dir g;
    // The rival is written straight into slot 0 without a session, so the new caller's record must
    // land in slot 1.
    edit_trader(g, 0, [](player_rec& p) {
        p.in_use = 1;
        snprintf(p.alias, sizeof p.alias, "Star Lord");
        snprintf(p.bbs_name, sizeof p.bbs_name, "Somebody Else");
    });
    caller c;
    // A BBS alias too long for the game is offered, and refused when taken.
    start_caller(c, g, "Jane Doe", "Jane of the Outer Colonies", 1);
    // The offered alias has 26 characters and is shown uncut. Taking it with Enter runs into the
    // 23 character limit instead of storing a shortened name.
    ASSERT_TRUE(see(c, "What alias would you like to use in the game? [Jane of the Outer Colonies] "));
    type(c, "\r");
    ASSERT_TRUE(see(c, "That name won't do.  2 to 23 characters, please.")) << c.screen();
    ASSERT_TRUE(see(c, "What alias would you like to use in the game?"));
    type(c, "STAR LORD\r");
    ASSERT_TRUE(see(c, "Another trader already uses that name.")) << c.screen();
    register_to_prompt(c, "Jane", "Comet");
    EXPECT_EQ(quit_and_exit(c), 0);
    EXPECT_STREQ(read_trader(g, 1).alias, "Jane");
}

TEST(SessionLogin, a_bbs_name_longer_than_the_stored_key_finds_its_trader_again) {
    game_dir g;
    const std::string long_name = "Bartholomew Maximilian Fitzgerald-Huntington the Third";
    // Guards the test's premise: the name has 54 characters, so 15 of them don't fit in bbs_name.
    // With 39 or fewer nothing would be cut, and the second call would prove nothing.
    ASSERT_GT(long_name.size(), 39u);
    session_register(g, long_name, "Bart", "Long Name");
    EXPECT_EQ(std::string(read_trader(g, 0).bbs_name), long_name.substr(0, 39));
    caller c;
    start_caller(c, g, long_name, "Bart", 1);
    welcome_to_prompt(c);
    EXPECT_EQ(c.node.out.find("newcomer"), std::string::npos);
    EXPECT_EQ(quit_and_exit(c), 0);
    EXPECT_EQ(read_trader(g, 1).in_use, 0);
}

TEST(SessionLogin, a_full_universe_refuses_after_three_attempts) {
    // Both slots of this small game are filled below, which leaves the newcomer none.
    game_dir g(2);
    for (int i = 0; i < 2; i++)
        edit_trader(g, i, [i](player_rec& p) {
            p.in_use = 1;
            snprintf(p.alias, sizeof p.alias, "Trader%d", i);
            snprintf(p.bbs_name, sizeof p.bbs_name, "Caller %d", i);
        });
    caller c;
    start_caller(c, g, "Late Comer", "Late", 1);
    // The refusal comes after both questions are answered, so each attempt goes through alias and
    // ship name again. Enter takes "Late", a valid alias, so the full game is the sole reason to
    // refuse.
    for (int attempt = 0; attempt < 3; attempt++) {
        ASSERT_TRUE(see(c, "Welcome to the frontier, newcomer.")) << attempt;
        ASSERT_TRUE(see(c, "What alias would you like to use in the game?"));
        type(c, "\r");
        ASSERT_TRUE(see(c, "What do you want to name your ship?"));
        type(c, "Tub\r");
        ASSERT_TRUE(see(c, "Sorry, this universe is full.  Ask the sysop to raise MaxPlayers.")) << c.screen();
    }
    ASSERT_TRUE(see(c, "[Pause]"));
    // The welcome was shown three times before this point, so the check is on what the screen
    // holds after the third refusal: a fourth round would bring the word back.
    EXPECT_EQ(c.screen().find("newcomer"), std::string::npos);
    type(c, " ");
    EXPECT_EQ(node_wait_exit(c.node), 0);
    EXPECT_EQ(c.node.out.find("Command ["), std::string::npos);
}

TEST(SessionLogin, a_second_node_is_refused_while_the_trader_plays) {
    game_dir g;
    caller first;
    // The first caller stays at his prompt, with his process running, while the second call comes
    // in from node 2.
    start_caller(first, g, "John Smith", "John", 1);
    register_to_prompt(first, "John", "Ship");

    caller second;
    start_caller(second, g, "John Smith", "John", 2);
    ASSERT_TRUE(see(second, "You are already playing on another node.")) << second.screen();
    ASSERT_TRUE(see(second, "[Pause]"));
    type(second, " ");
    EXPECT_EQ(node_wait_exit(second.node), 0);

    // The refusal changed nothing for the trader who plays.
    player_rec p = read_trader(g, 0);
    EXPECT_EQ(p.online, 1);
    EXPECT_EQ(p.node, 1);
    EXPECT_EQ(quit_and_exit(first), 0);
}

// No process stands behind the mark here; the record alone says that node 1 is playing. A 10
// second old heartbeat keeps node 2 out but lets node 1 take the trader back, and at 200 seconds
// node 2 gets in too.
TEST(SessionLogin, the_mark_of_a_crashed_session_blocks_only_other_nodes_until_it_is_stale) {
    game_dir g;
    edit_trader(g, 0, [](player_rec& p) {
        p.in_use = 1;
        snprintf(p.alias, sizeof p.alias, "Ghost");
        snprintf(p.bbs_name, sizeof p.bbs_name, "John Smith");
        p.sector = 1;
        p.ship_type = 1;
        p.online = 1;
        p.node = 1;
        p.heartbeat = plat_now();
    });
    struct row {
        int node;
        int heartbeat_age;
        bool admitted;
    };
    for (row r : {row{2, 10, false}, row{1, 10, true}, row{2, 200, true}}) {
        // The mark is set anew for each row, because an admitted caller quits in order and leaves
        // the trader offline. Without this the third row would be admitted for want of a mark, not
        // for its age.
        edit_trader(g, 0, [&](player_rec& p) {
            p.online = 1;
            p.node = 1;
            p.heartbeat = plat_now() - r.heartbeat_age;
        });
        caller c;
        start_caller(c, g, "John Smith", "John", r.node);
        if (r.admitted) {
            welcome_to_prompt(c);
            EXPECT_EQ(quit_and_exit(c), 0);
        } else {
            ASSERT_TRUE(see(c, "You are already playing on another node.")) << r.node;
            type(c, " ");
            EXPECT_EQ(node_wait_exit(c.node), 0);
        }
    }
}

TEST(SessionLogin, a_dead_trader_comes_back_only_on_the_day_he_may) {
    game_dir g;
    session_register(g, "John Smith", "John", "Ship");
    edit_trader(g, 0, [](player_rec& p) {
        p.dead = 1;
        // day_number counts days back from today, so a negative argument lies in the future.
        p.dead_until_day = day_number(-1);  // tomorrow
    });
    {
        caller c;
        start_caller(c, g, "John Smith", "John", 1);
        ASSERT_TRUE(see(c, "Your spirit is still drifting back to Sol after your last demise.\nCome back tomorrow, trader."))
            << c.screen();
        ASSERT_TRUE(see(c, "[Pause]"));
        type(c, " ");
        EXPECT_EQ(node_wait_exit(c.node), 0);
        // A caller turned away did not enter the game, so no departure may be announced for him.
        EXPECT_EQ(c.node.out.find("has left"), std::string::npos);
    }
    player_rec p = read_trader(g, 0);
    EXPECT_EQ(p.dead, 1);
    EXPECT_EQ(p.online, 0);

    // The boundary case: on the very day stored in the record he is let in again.
    edit_trader(g, 0, [](player_rec& p) { p.dead_until_day = day_number(0); });
    caller c;
    start_caller(c, g, "John Smith", "John", 1);
    welcome_to_prompt(c);
    // Read while he is still at the prompt, which shows that the login revived him and not the end
    // of the session.
    EXPECT_EQ(read_trader(g, 0).dead, 0);
    EXPECT_EQ(quit_and_exit(c), 0);
}

TEST(SessionLogin, turns_are_restored_on_the_first_login_of_a_day_only) {
    game_dir g;
    session_register(g, "John Smith", "John", "Ship");
    const int per_day = read_header(g).turns_per_day;
    // If the daily allowance were 3 as well, both rows would show the same number and a missing or
    // needless refill would go unnoticed.
    ASSERT_NE(per_day, 3);
    struct row {
        int turns_day;
        int shown;
    };
    // A record last refilled today keeps its 3 turns; one last refilled yesterday gets the full
    // allowance.
    for (row r : {row{day_number(0), 3}, row{day_number(1), per_day}}) {
        edit_trader(g, 0, [&](player_rec& p) {
            p.turns = 3;
            p.turns_day = r.turns_day;
        });
        caller c;
        start_caller(c, g, "John Smith", "John", 1);
        ASSERT_TRUE(see(c, "You have " + std::to_string(r.shown) + " turns left today.")) << c.screen();
        ASSERT_TRUE(see(c, "[Pause]"));
        type(c, " ");
        ASSERT_TRUE(see(c, "(?=Help)? "));
        EXPECT_EQ(quit_and_exit(c), 0);
        // Either way the record now carries today's date, which keeps another login on the same
        // day from refilling the turns.
        EXPECT_EQ(read_trader(g, 0).turns_day, day_number(0));
    }
}

}  // namespace

namespace {

TEST(SessionLifecycle, a_caller_who_hangs_up_is_marked_offline_and_his_leaving_announced) {
    game_dir g;
    caller c;
    start_caller(c, g, "John Smith", "John", 1);
    register_to_prompt(c, "John", "Ship");
    // Confirms that he was marked online before the line drops, so the 0 read afterwards is a real
    // change.
    EXPECT_EQ(read_trader(g, 0).online, 1);
    int32_t last = 0;
    node_hangup(c.node);
    EXPECT_EQ(node_wait_exit(c.node), 0);
    EXPECT_EQ(read_trader(g, 0).online, 0);

    ASSERT_EQ(db_open(g.path.c_str()), 0);
    event_rec ev[16];
    std::vector<std::string> globals;
    // Starts from sequence 0 and reads in batches of 16. The fetch moves last forward, so the loop
    // ends when no newer event is left.
    for (int n; (n = evt_fetch(&last, ev, 16)) > 0;)
        for (int i = 0; i < n; i++)
            if (ev[i].kind == evt_global) globals.push_back(ev[i].text);
    db_close();
    // The whole list is compared, so a repeated announcement, a missing one or a wrong order fails
    // as well.
    EXPECT_EQ(globals, (std::vector<std::string>{"John has entered the game.", "John has left the game."}));
}

}  // namespace
