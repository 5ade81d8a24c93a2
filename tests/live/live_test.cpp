// Live messages between three nodes running the real door on one game: arrivals
// shown over a half-typed line, nobody hearing himself, silence, the radio, a
// burst of events, who's online and hails that turn into mail.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "support/door_game.h"
#include "support/game_records.h"
#include "support/session_driver.h"
#include "term/term.h"

namespace {

// A game of 100 sectors with no non-player traders (an arrival meets nobody) and
// four traders registered: Alpha, Bravo and Charlie, who will play, and Delta.
struct live_game : game_dir {
    live_game() : game_dir(10, "Ferrengi = 0\r\nAliens = 0\r\n") {
        open();
        db_lock();
        const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta"};
        for (int i = 0; i < 4; i++) {
            player_rec& p = door_ready_trader(i, names[i], 1);
            p.fighters = 20;
            p.hails_on = 1;
            p.page_on_msg = 1;
            p.radio_channel = i < 2 ? 7 : 0;  // Alpha and Bravo listen on channel 7
            db_dirty_pl(i);
        }
        db_unlock();
        adjacent = db.sectors[1].warps[0];
        db_close();
    }
    void open() const { ASSERT_EQ(db_open(path.c_str()), 0); }

    int32_t adjacent = 0;  // a sector one warp from Sol
};

// Starts the trader's caller and brings him through the welcome screens to the
// command prompt.
void enter(caller& c, const live_game& g, const std::string& alias, int node) {
    start_caller(c, g, alias + " Caller", alias, node);
    ASSERT_TRUE(see(c, "turns left today.")) << c.screen();
    ASSERT_TRUE(see(c, "[Pause]")) << c.screen();
    type(c, " ");
    ASSERT_TRUE(see(c, "(?=Help)? ")) << c.screen();
}

struct three_traders : ::testing::Test {
    live_game game;
    caller alpha, bravo, charlie;

    void SetUp() override {
        ASSERT_NE(game.adjacent, 0);
        enter(alpha, game, "Alpha", 1);
        enter(bravo, game, "Bravo", 2);
        enter(charlie, game, "Charlie", 3);
        // The entries of the later callers reach the earlier ones: wait for them so
        // that what each test looks for comes after them.
        ASSERT_TRUE(see(alpha, "Charlie has entered the game.")) << alpha.screen();
        ASSERT_TRUE(see(bravo, "Charlie has entered the game.")) << bravo.screen();
    }

    // Proves that nothing already posted for c is still on its way: a bulletin
    // posted now comes after everything before it in the ring, and the node shows
    // the ring in order, so once c sees it every earlier event has had its turn.
    void fence(caller& c) {
        const std::string mark = "Fence " + std::to_string(++fences) + ".";
        post(evt_global, 0, {mark});
        ASSERT_TRUE(see(c, mark)) << c.screen();
    }
    int fences = 0;

    // Posts events from outside any node, as another program on the game would.
    void post(int32_t kind, int32_t target, const std::vector<std::string>& texts) {
        game.open();
        db_lock();
        for (const std::string& t : texts) evt_post(kind, target, 0, "%s", t.c_str());
        db_unlock();
        db_close();
    }
};

TEST_F(three_traders, an_arrival_shows_within_a_second_over_a_half_typed_line_and_never_to_the_mover) {
    type(alpha, "12");
    ASSERT_TRUE(see(alpha, "(?=Help)? 12")) << alpha.screen();

    type(bravo, std::to_string(game.adjacent) + "\r");
    ASSERT_TRUE(see(alpha, "Bravo warps out of the sector.")) << alpha.screen();
    ASSERT_TRUE(see(bravo, "[" + std::to_string(game.adjacent) + "] (?=Help)? ")) << bravo.screen();

    // How soon it shows is measured in bench/live_bench.cpp.
    type(bravo, "1\r");
    ASSERT_TRUE(see(alpha, "Bravo warps into the sector")) << alpha.screen();

    // The notice ends its own line and rings the bell Alpha asked for; the prompt
    // and the two digits come back below it.
    ASSERT_TRUE(see(alpha, "\n")) << alpha.screen();
    const size_t redraw_at = alpha.seen;
    ASSERT_TRUE(see(alpha, "(?=Help)? 12")) << alpha.screen();
    const std::string redrawn = strip_ansi(alpha.node.out).substr(redraw_at);
    EXPECT_EQ(redrawn.rfind("\aCommand [TL=", 0), 0u) << redrawn;
    // The typed digits are still being read: erasing them returns to the prompt.
    type(alpha, "\b\b");
    ASSERT_TRUE(see(alpha, "(?=Help)? ")) << alpha.screen();

    EXPECT_TRUE(see(charlie, "Bravo warps into the sector")) << charlie.screen();
    ASSERT_TRUE(see(bravo, "[1] (?=Help)? ")) << bravo.screen();
    fence(bravo);
    EXPECT_EQ(strip_ansi(bravo.node.out).find("Bravo warps"), std::string::npos) << bravo.screen();
    EXPECT_EQ(strip_ansi(bravo.node.out).find("Bravo has entered the game."), std::string::npos);
}

TEST_F(three_traders, nobody_hears_himself_and_silence_lets_only_personal_alerts_through) {
    type(charlie, "|");
    ASSERT_TRUE(see(charlie, "All messages are now silenced.")) << charlie.screen();
    ASSERT_TRUE(see(charlie, "(?=Help)? ")) << charlie.screen();

    type(alpha, "`");
    ASSERT_TRUE(see(alpha, "Federation comm-link - type your message; a blank line ends it.")) << alpha.screen();
    type(alpha, "Hello traders\r\r");
    ASSERT_TRUE(see(alpha, "Transmission ended.")) << alpha.screen();
    ASSERT_TRUE(see(bravo, "Incoming transmission from Alpha on the Federation comm-link:\nHello traders\n"))
        << bravo.screen();

    type(alpha, "'");
    ASSERT_TRUE(see(alpha, "Sub-space radio channel 7 - type your message; a blank line ends it.")) << alpha.screen();
    type(alpha, "radio check\r\r");
    ASSERT_TRUE(see(bravo, "Sub-space radio, channel 7, from Alpha:\nradio check\n")) << bravo.screen();

    type(alpha, "=");
    ASSERT_TRUE(see(alpha, "Hail which trader? ")) << alpha.screen();
    type(alpha, "char\r");
    ASSERT_TRUE(see(alpha, "Hailing frequency open to Charlie - type your message; a blank line ends it."))
        << alpha.screen();
    type(alpha, "Are you there?\r\r");
    ASSERT_TRUE(see(alpha, "Transmission ended.")) << alpha.screen();

    post(evt_personal, 3, {"Your fighters in sector 42 are under attack!"});
    ASSERT_TRUE(see(charlie, "Your fighters in sector 42 are under attack!")) << charlie.screen();

    type(charlie, "'");
    ASSERT_TRUE(see(charlie, "Your sub-space radio is switched off (Computer > Personal Settings).")) << charlie.screen();
    type(charlie, "|");
    ASSERT_TRUE(see(charlie, "All messages are now enabled.")) << charlie.screen();
    fence(charlie);
    std::string all = strip_ansi(charlie.node.out);
    for (const char* unseen : {"Hello traders", "radio check", "hailing you", "Are you there?"})
        EXPECT_EQ(all.find(unseen), std::string::npos) << unseen << "\n" << all;

    // The sender heard none of his own words come back.
    fence(alpha);
    std::string own = strip_ansi(alpha.node.out);
    EXPECT_EQ(own.find("Incoming transmission"), std::string::npos) << own;
    EXPECT_EQ(own.find("Sub-space radio, channel"), std::string::npos) << own;
    EXPECT_EQ(own.find("Alpha has entered the game."), std::string::npos) << own;
}

TEST_F(three_traders, a_comm_link_flood_is_slowed_and_never_costs_a_trader_his_attack_alert) {
    type(alpha, "`");
    ASSERT_TRUE(see(alpha, "Federation comm-link - type your message; a blank line ends it.")) << alpha.screen();
    std::string flood;
    for (int i = 1; i <= 12; i++) flood += "flood " + std::to_string(i) + "\r";
    type(alpha, flood + "\r");
    ASSERT_TRUE(see(alpha, "You are sending faster than anyone can type.  Wait a few seconds.")) << alpha.screen();
    ASSERT_TRUE(see(alpha, "Transmission ended.")) << alpha.screen();
    ASSERT_TRUE(see(bravo, "flood 8\n")) << bravo.screen();

    // A ring's worth of chat and more, all in one locked stretch so that Bravo's
    // node cannot look in between: the alert before it must still reach him.
    game.open();
    db_lock();
    evt_post(evt_personal, 2, 1, "Alpha attacked you in sector 9!");
    for (int i = 0; i < 2 * evt_slots; i++) evt_post(evt_fedcomm, 0, 3, "spam %d", i);
    db_unlock();
    db_close();
    ASSERT_TRUE(see(bravo, "Alpha attacked you in sector 9!")) << bravo.screen();
    fence(bravo);
    // The lines refused were never sent.
    EXPECT_EQ(strip_ansi(bravo.node.out).find("flood 12\n"), std::string::npos);
}

TEST_F(three_traders, forty_waiting_events_show_in_one_poll_in_order) {
    std::vector<std::string> texts;
    for (int i = 1; i <= 40; i++) texts.push_back("Bulletin " + std::to_string(i) + " of 40.");
    post(evt_global, 0, texts);
    // Batches of 16 fetched one after another in the same poll, not one a second:
    // how long that takes is measured in bench/live_bench.cpp.
    for (int i = 1; i <= 40; i++)
        ASSERT_TRUE(see(alpha, "Bulletin " + std::to_string(i) + " of 40.")) << i << alpha.screen();
}

TEST_F(three_traders, whos_online_lists_the_players_and_a_hail_to_an_absent_trader_becomes_one_mail) {
    type(alpha, "#");
    ASSERT_TRUE(see(alpha, "Who's Playing\n")) << alpha.screen();
    ASSERT_TRUE(see(alpha, "Alpha (you)\n")) << alpha.screen();
    ASSERT_TRUE(see(alpha, "Bravo\n")) << alpha.screen();
    ASSERT_TRUE(see(alpha, "Charlie\n")) << alpha.screen();
    ASSERT_TRUE(see(alpha, "(?=Help)? ")) << alpha.screen();
    EXPECT_EQ(alpha.screen().find("Delta"), std::string::npos);

    type(alpha, "/");
    ASSERT_TRUE(see(alpha, " Sect 1 Turns 250 Creds 0 Figs 20 Shlds 0 Hlds 20 (Ore 0 Org 0 Equ 0 Col 0)\n"))
        << alpha.screen();
    ASSERT_TRUE(see(alpha, " Exp 0 Align 0 Ship Merchant Cruiser Mines 0/0 Gtorp 0 Corp 0\n")) << alpha.screen();

    for (const char* nobody : {"alpha", "Zed"}) {
        type(alpha, "=");
        ASSERT_TRUE(see(alpha, "Hail which trader? ")) << alpha.screen();
        type(alpha, std::string(nobody) + "\r");
        ASSERT_TRUE(see(alpha, "No such trader.")) << nobody << alpha.screen();
    }

    type(alpha, "=");
    ASSERT_TRUE(see(alpha, "Hail which trader? ")) << alpha.screen();
    type(alpha, "del\r");
    ASSERT_TRUE(see(alpha, "Delta is not in the game; your message goes to the Galactic M.A.I.L. service.\n"))
        << alpha.screen();
    ASSERT_TRUE(see(alpha, "Message: ")) << alpha.screen();
    type(alpha, std::string(160, 'm') + "\r");
    ASSERT_TRUE(see(alpha, "(?=Help)? ")) << alpha.screen();

    game.open();
    mail_rec box[4];
    ASSERT_EQ(mail_read_all(3, box, 4), 1);
    EXPECT_STREQ(box[0].from, "Alpha");
    EXPECT_EQ(box[0].from_system, 0);
    EXPECT_EQ(std::string(box[0].text), std::string(150, 'm'));
    db_close();
}

}  // namespace
