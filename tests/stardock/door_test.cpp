// The StarDock through the real door over sockets: a trader buys gear, trades
// his ship in, posts an announcement and pays a second trader, who finds the
// announcement and the bank's mail at his next login; two traders at the tavern
// table on two nodes hear each other live.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "db/db.h"
#include "platform/platform.h"
#include "support/door_game.h"
#include "support/game_records.h"
#include "support/session_driver.h"
#include "term/term.h"

namespace {

// A game of 100 sectors with no non-player traders and two traders, Alpha and
// Bravo, in Merchant Cruisers at the StarDock with 200,000 credits each.
struct dock_universe : game_dir {
    int32_t dock = 0;

    dock_universe() : game_dir(10, "Ferrengi = 0\r\nAliens = 0\r\n") {
        if (db_open(path.c_str()) != 0) {
            ADD_FAILURE() << "db_open";
            return;
        }
        db_lock();
        dock = db.hdr.stardock_sector;
        const char* names[] = {"Alpha", "Bravo"};
        for (int i = 0; i < 2; i++) {
            door_ready_trader(i, names[i], dock).credits = 200000;
            db_dirty_pl(i);
        }
        db_unlock();
        db_close();
    }
};

// Types keys and waits for what they answer with.
bool ask(caller& c, std::string_view keys, std::string_view answer) {
    type(c, keys);
    return see(c, answer);
}

// Starts the trader's caller and brings him through the welcome screens (whose
// text until then is returned) to the command prompt.
std::string enter(caller& c, const dock_universe& g, const std::string& alias, int node) {
    start_caller(c, g, alias + " Caller", alias, node);
    EXPECT_TRUE(see(c, "turns left today.")) << c.screen();
    const std::string welcome = strip_ansi(c.node.out);
    EXPECT_TRUE(see(c, "[Pause]")) << c.screen();
    type(c, " ");
    EXPECT_TRUE(see(c, "(?=Help)? ")) << c.screen();
    return welcome;
}

// From the command prompt into the StarDock hub.
void dock_at_stardock(caller& c) {
    ASSERT_TRUE(ask(c, "P", "<S> Enter the StarDock")) << c.screen();
    ASSERT_TRUE(ask(c, "S", "StarDock command? ")) << c.screen();
}

TEST(stardock_door, gear_a_trade_in_an_announcement_and_a_transfer_reach_the_next_login) {
    dock_universe g;
    ASSERT_NE(g.dock, 0);
    {
        caller alpha;
        enter(alpha, g, "Alpha", 1);
        dock_at_stardock(alpha);

        ASSERT_TRUE(ask(alpha, "H", "Which item? ")) << alpha.screen();
        ASSERT_TRUE(ask(alpha, "B", "How many Marker Beacons do you want [10]? ")) << alpha.screen();
        ASSERT_TRUE(ask(alpha, "\r", "Beacons stowed.  (199,000 credits left)\n")) << alpha.screen();
        ASSERT_TRUE(ask(alpha, "Q", "StarDock command? ")) << alpha.screen();

        // 41,300 / 4 + 10 beacons x 50 = 10,825 in trade against 15,950.
        ASSERT_TRUE(ask(alpha, "SB", "Your Merchant Cruiser and everything aboard is worth 10,825 in trade.\n"
                                    "Buy which ship (0 to cancel)? "))
            << alpha.screen();
        ASSERT_TRUE(ask(alpha, "2\r", "The Scout Marauder costs 15,950; after trade-in you pay 5,125 credits.\n"
                                     "Make the deal? "))
            << alpha.screen();
        ASSERT_TRUE(ask(alpha, "Y", "What do you want to name her? ")) << alpha.screen();
        ASSERT_TRUE(ask(alpha, "Swift\r", "Congratulations on your new Scout Marauder, the Swift!\n")) << alpha.screen();
        ASSERT_TRUE(ask(alpha, "Q", "StarDock command? ")) << alpha.screen();

        ASSERT_TRUE(ask(alpha, "TA", "Your announcement: ")) << alpha.screen();
        ASSERT_TRUE(ask(alpha, "Trade at the |14dock!\r", "Posted by the door.\n")) << alpha.screen();
        ASSERT_TRUE(ask(alpha, "Q", "StarDock command? ")) << alpha.screen();

        ASSERT_TRUE(ask(alpha, "GT", "Transfer to which trader? ")) << alpha.screen();
        ASSERT_TRUE(ask(alpha, "Bra\r", "Transfer how much to Bravo? ")) << alpha.screen();
        ASSERT_TRUE(ask(alpha, "1500\r", "Transfer complete.\n")) << alpha.screen();
        ASSERT_TRUE(ask(alpha, "D", "Deposit how much? [191,875] ")) << alpha.screen();
        ASSERT_TRUE(ask(alpha, "\r", "Balance: 191,875 credits.  On hand: 0 credits.\n")) << alpha.screen();
        ASSERT_TRUE(ask(alpha, "QQ", "(?=Help)? ")) << alpha.screen();
        ASSERT_TRUE(ask(alpha, "QY", "Yes\n")) << alpha.screen();
        EXPECT_EQ(node_wait_exit(alpha.node), 0);
    }

    ASSERT_EQ(db_open(g.path.c_str()), 0);
    const player_rec& a = db.players[0];
    EXPECT_EQ(a.ship_type, 2);
    EXPECT_STREQ(a.ship_name, "Swift");
    EXPECT_EQ(a.beacons, 0);
    EXPECT_EQ(a.credits, 0);
    EXPECT_EQ(a.bank, 191875);
    EXPECT_EQ(db.players[1].bank, 1500);
    EXPECT_EQ(db.players[1].credits, 200000);
    db_close();

    caller bravo;
    const std::string welcome = enter(bravo, g, "Bravo", 2);
    EXPECT_NE(welcome.find("Tavern notice from Alpha: Trade at the 14dock!\n"), std::string::npos) << welcome;
    // The letter's line would run past 80 columns: its last word goes down, under the sender.
    EXPECT_NE(welcome.find("Galactic Bank: Alpha transferred 1,500 credits into your bank\n            account.\n"),
              std::string::npos)
        << welcome;
}

TEST(stardock_door, two_traders_at_the_tavern_table_on_two_nodes_hear_each_other_live) {
    dock_universe g;
    ASSERT_NE(g.dock, 0);
    caller alpha, bravo;
    enter(alpha, g, "Alpha", 1);
    enter(bravo, g, "Bravo", 2);
    ASSERT_TRUE(see(alpha, "Bravo has entered the game.")) << alpha.screen();
    for (caller* c : {&alpha, &bravo}) {
        dock_at_stardock(*c);
        ASSERT_TRUE(ask(*c, "TC", "Type to talk; blank line to leave.\n> ")) << c->screen();
    }

    type(alpha, "Hello Bravo\r");
    ASSERT_TRUE(see(bravo, "Alpha says, \"Hello Bravo\"\n")) << bravo.screen();
    type(bravo, "Hi |12Alpha\r");
    ASSERT_TRUE(see(alpha, "Bravo says, \"Hi 12Alpha\"\n")) << alpha.screen();

    // Bravo leaves the table: what is said there afterwards does not reach him.
    // The fence is Alpha's comm-link message, posted after it and shown to all.
    ASSERT_TRUE(ask(bravo, "\r", "Your choice? ")) << bravo.screen();
    type(alpha, "Anyone left?\r");
    ASSERT_TRUE(ask(alpha, "\r", "Your choice? ")) << alpha.screen();
    ASSERT_TRUE(ask(alpha, "`", "a blank line ends it.\n")) << alpha.screen();
    type(alpha, "fence\r\r");
    ASSERT_TRUE(see(bravo, "Incoming transmission from Alpha on the Federation comm-link:\nfence\n")) << bravo.screen();
    EXPECT_EQ(strip_ansi(bravo.node.out).find("Anyone left?"), std::string::npos) << bravo.screen();
    EXPECT_EQ(strip_ansi(alpha.node.out).find("Alpha says"), std::string::npos);
}

TEST(stardock_door, an_amount_out_of_range_is_asked_again_and_the_next_answer_taken) {
    dock_universe g;
    ASSERT_NE(g.dock, 0);
    caller alpha;
    enter(alpha, g, "Alpha", 1);
    dock_at_stardock(alpha);
    // Each prompt typed out of range, then answered within it: the second answer
    // is the one carried out. Letters and spaces never reach the line, and a
    // number longer than the line stops at its eleventh digit.
    struct row {
        const char* open;    // keys from the StarDock prompt to the amount
        const char* prompt;  // what they answer with
        const char* typed;   // out of range
        const char* echo;    // what the line took of it
        const char* range;   // the refusal's range
        const char* then;    // a valid answer, and what it answers with
        const char* done;
    } rows[] = {
        {"GD", "Deposit how much? [200,000] ", "2000001", "2000001", "0 to 200,000", "150000\r",
         "Balance: 150,000 credits.  On hand: 50,000 credits.\n"},
        {"W", "Withdraw how much? [150,000] ", "-1", "-1", "0 to 150,000", "50000\r",
         "Balance: 100,000 credits.  On hand: 100,000 credits.\n"},
        {"TBra\r", "Transfer how much to Bravo? ", "99999999999999999999", "99999999999", "0 to 100,000", "1500\r",
         "Transfer complete.\n"},
        {"QPPBra\r", "How many credits? ", "98 5x01-", "98501", "0 to 98,500", "500\r",
         "The officer files your reward.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.open);
        ASSERT_TRUE(ask(alpha, r.open, r.prompt)) << alpha.screen();
        ASSERT_TRUE(ask(alpha, std::string(r.typed) + "\r",
                        std::string(r.echo) + "\nPlease enter a value from " + r.range + ": "))
            << alpha.screen();
        ASSERT_TRUE(ask(alpha, r.then, r.done)) << alpha.screen();
    }
    ASSERT_TRUE(ask(alpha, "QQ", "(?=Help)? ")) << alpha.screen();
    ASSERT_TRUE(ask(alpha, "QY", "Yes\n")) << alpha.screen();
    EXPECT_EQ(node_wait_exit(alpha.node), 0);

    ASSERT_EQ(db_open(g.path.c_str()), 0);
    EXPECT_EQ(db.players[0].credits, 98000);
    EXPECT_EQ(db.players[0].bank, 100000);
    EXPECT_EQ(db.players[1].bank, 1500);
    EXPECT_EQ(db.players[1].bounty, 500);
    db_close();
}

}  // namespace
