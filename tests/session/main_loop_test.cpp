// The command prompt as a caller meets it: the time left, typed sector numbers,
// the keys, and leaving with or without the cloak.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/db.h"
#include "rules/rules.h"
#include "session/session_fixture.h"

namespace {

// A registered trader at his first command prompt.
void play(caller& c, const game_dir& g, int minutes = 60) {
    start_caller(c, g, "John Smith", "John", 1, minutes);
    register_to_prompt(c, "John", "Ship");
}

TEST(SessionMainLoop, the_prompt_shows_the_time_left_and_the_sector) {
    struct row {
        int minutes;
        std::vector<std::string> shown;  // the time at the first prompt, one of these
    };
    // A call of more than 27 hours shows 99999 minutes until less is left.
    for (const row& r : {row{30, {"00:30:00", "00:29:59", "00:29:58", "00:29:57"}}, row{2000, {"1666:39:00"}}}) {
        game_dir g;
        caller c;
        play(c, g, r.minutes);
        std::string seen = strip_ansi(c.node.out);
        bool found = false;
        for (const std::string& t : r.shown)
            found = found || seen.find("Command [TL=" + t + "]:[1] (?=Help)? ") != std::string::npos;
        EXPECT_TRUE(found) << r.minutes << "\n" << seen;
        EXPECT_EQ(quit_and_exit(c), 0);
    }
}

TEST(SessionMainLoop, a_typed_sector_number_moves_and_erasing_it_returns_to_the_prompt) {
    game_dir g;
    ASSERT_EQ(db_open(g.path.c_str()), 0);
    const int next = db.sectors[1].warps[0];
    db_close();
    caller c;
    play(c, g);
    // Six digits at most; the seventh is not taken.
    type(c, "1234567\r");
    ASSERT_TRUE(see(c, "123456\nThat sector does not exist.")) << c.screen();
    ASSERT_TRUE(see(c, "(?=Help)? "));
    // One digit typed and erased: a fresh prompt, no move.
    type(c, "5\b");
    ASSERT_TRUE(see(c, "5\b \b\n\nCommand [")) << c.screen();
    ASSERT_TRUE(see(c, ":[1] (?=Help)? ")) << c.screen();
    // A neighbour typed at the prompt is where the next prompt stands.
    type(c, std::to_string(next) + "\r");
    ASSERT_TRUE(see(c, ":[" + std::to_string(next) + "] (?=Help)? ")) << c.screen();
    // Lower-case keys work; M asks for its sector itself.
    type(c, "m");
    ASSERT_TRUE(see(c, "M\nTo which sector? [1] ")) << c.screen();
    type(c, "\r");
    ASSERT_TRUE(see(c, ":[1] (?=Help)? ")) << c.screen();
    EXPECT_EQ(quit_and_exit(c), 0);
}

TEST(SessionMainLoop, keys_without_a_command_and_the_sysop_key) {
    game_dir g;
    caller c;
    play(c, g);
    // The BBS gave security 100, below SysopLevel: "~" does nothing at all, so
    // the X that follows answers at the same prompt.
    type(c, "~X");
    ASSERT_TRUE(see(c, "X\nUnknown command.  Press ? for the menu.")) << c.screen();
    std::string all = strip_ansi(c.node.out);
    EXPECT_EQ(all.find('~'), std::string::npos);
    ASSERT_TRUE(see(c, "(?=Help)? "));
    // Space gives a new prompt and nothing else.
    type(c, " ");
    ASSERT_TRUE(see(c, "(?=Help)? "));
    EXPECT_EQ(c.screen().find("Unknown"), std::string::npos);
    EXPECT_EQ(quit_and_exit(c), 0);
}

TEST(SessionMainLoop, menu_help_and_instructions_are_shown) {
    game_dir g;
    caller c;
    play(c, g);
    struct row {
        const char* key;
        const char* first;
        const char* last;
    };
    for (row r : {row{"?", "<<< Main Menu >>>", "<W> TransWarp jump               # Who's on  / Stats  | Silence"},
                  row{"!", "Main menu help", "# who's playing          / quick stats       | silence messages"},
                  row{"D", "D\n", "\n"}}) {
        type(c, r.key);
        ASSERT_TRUE(see(c, r.first)) << r.key << c.screen();
        ASSERT_TRUE(see(c, r.last)) << r.key << c.screen();
        ASSERT_TRUE(see(c, "(?=Help)? ")) << r.key;
    }
    // The instructions run over one screen: paged, and q stops the paging.
    type(c, "Z");
    ASSERT_TRUE(see(c, "How to play ZQ64")) << c.screen();
    ASSERT_TRUE(see(c, "[Pause]")) << c.screen();
    type(c, "q");
    ASSERT_TRUE(see(c, "until tomorrow.  Keep savings in the bank.")) << c.screen();
    ASSERT_TRUE(see(c, "(?=Help)? "));
    EXPECT_EQ(quit_and_exit(c), 0);
}

// A sector outside FedSpace for a trader who should be asked about his cloak.
int deep_space_sector(const game_dir& g) {
    EXPECT_EQ(db_open(g.path.c_str()), 0);
    int s = 11;
    while (s <= db.hdr.num_sectors && in_fedspace(s)) s++;
    db_close();
    return s;
}

TEST(SessionMainLoop, quitting_offers_the_cloak_only_outside_fedspace) {
    game_dir g;
    {
        caller c;
        play(c, g);
        // Saying no to the quit question returns to the prompt.
        type(c, "Q");
        ASSERT_TRUE(see(c, "Are you sure you want to leave the game? "));
        type(c, "N");
        ASSERT_TRUE(see(c, "No\n"));
        ASSERT_TRUE(see(c, "(?=Help)? "));
        EXPECT_EQ(quit_and_exit(c), 0);
    }
    const int far = deep_space_sector(g);
    struct row {
        int sector;
        bool asked;
        const char* answer;
        int cloaks_after;
        int cloaked_after;
    };
    // The last row logs in after a night under cloak: the cloak is gone.
    for (row r : {row{1, false, "", 2, 0}, row{far, true, "N", 2, 0}, row{far, true, "\r", 1, 1},
                  row{1, false, "", 2, 0}}) {
        edit_trader(g, 0, [&](player_rec& p) {
            p.cloaks = 2;
            p.sector = r.sector;
        });
        caller c;
        start_caller(c, g, "John Smith", "John", 1);
        welcome_to_prompt(c);
        EXPECT_EQ(read_trader(g, 0).cloaked, 0);  // a cloak ends when the trader returns
        type(c, "Q");
        ASSERT_TRUE(see(c, "Are you sure you want to leave the game? "));
        type(c, "Y");
        if (r.asked) {
            ASSERT_TRUE(see(c, "Engage your Cloaking Device for tonight? ")) << c.screen();
            type(c, r.answer);
        }
        ASSERT_TRUE(see(c, "Safe travels, trader.")) << c.screen();
        EXPECT_EQ(node_wait_exit(c.node), 0);
        std::string all = strip_ansi(c.node.out);
        EXPECT_EQ(all.find("Cloaking Device") != std::string::npos, r.asked) << r.sector;
        EXPECT_EQ(all.find("Your ship shimmers and fades from the scanners.") != std::string::npos,
                  r.cloaked_after == 1);
        player_rec p = read_trader(g, 0);
        EXPECT_EQ(p.cloaks, r.cloaks_after) << r.sector << r.answer;
        EXPECT_EQ(p.cloaked, r.cloaked_after) << r.sector << r.answer;
        EXPECT_EQ(p.online, 0);
    }
}

TEST(SessionMainLoop, a_dead_trader_is_sent_away_from_the_prompt) {
    game_dir g;
    caller c;
    play(c, g);
    edit_trader(g, 0, [](player_rec& p) { p.dead = 1; });
    type(c, " ");
    ASSERT_TRUE(see(c, "You have been killed.  Your spirit drifts back toward Sol...")) << c.screen();
    ASSERT_TRUE(see(c, "Safe travels, trader."));
    EXPECT_EQ(node_wait_exit(c.node), 0);
}

}  // namespace
