// A corporation's whole life on two real nodes: founded, joined (after a wrong
// password), credits handed across, a memo, a member dropped while he sits in the
// menu, the corporation dissolved, and its former member then meets its fighters
// as hostile.
#include <gtest/gtest.h>

#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "support/door_game.h"
#include "term/term.h"

namespace {

constexpr int boss_idx = 0;   // registers first
constexpr int clerk_idx = 1;  // registers second

void to_menu(door_caller& c) {
    door_type(c, "T");
    ASSERT_TRUE(door_see(c, "Corporate command? ")) << c.screen();
}

TEST(CorpTwoNodes, found_join_transfer_memo_drop_dissolve_and_the_fighters_turn_on_the_former_member) {
    door_game g;
    {
        door_caller b, c;
        door_register(b, g, "Boss", 1);
        door_quit(b);
        door_register(c, g, "Clerk", 2);
        door_quit(c);
    }
    // Both wait side by side out of FedSpace (the game has no raiders and no
    // hazards but what the test lays out).
    const door_game::lane l = g.open_lane();
    int32_t boss_credits = 0, clerk_credits = 0;
    g.edit([&] {
        for (int idx : {boss_idx, clerk_idx}) {
            player_rec& p = db.players[idx];
            p.sector = p.prev_sector = l.from;
            p.fighters = 50;
            db_dirty_pl(idx);
        }
        boss_credits = db.players[boss_idx].credits;
        clerk_credits = db.players[clerk_idx].credits;
    });
    const std::string home = std::to_string(l.from), away = std::to_string(l.to);

    door_caller boss, clerk;
    door_start(boss, g, "Boss", 1);
    door_to_prompt(boss);
    door_start(clerk, g, "Clerk", 2);
    door_to_prompt(clerk);

    // Founded.
    to_menu(boss);
    door_type(boss, "M");
    ASSERT_TRUE(door_see(boss, "Name of your corporation? ")) << boss.screen();
    door_type(boss, "Star Traders\r");
    ASSERT_TRUE(door_see(boss, "Corporate password? ")) << boss.screen();
    door_type(boss, "Secret1\r");
    ASSERT_TRUE(door_see(boss, "*******\nCorporation #1 is registered.  You are its C.E.O.\n")) << boss.screen();
    ASSERT_TRUE(door_see(boss, "Corporate command? ")) << boss.screen();

    // Joined, once the password is typed in the right case.
    to_menu(clerk);
    door_type(clerk, "J");
    ASSERT_TRUE(door_see(clerk, "Join which corporation (number)? ")) << clerk.screen();
    door_type(clerk, "1\r");
    ASSERT_TRUE(door_see(clerk, "Password? ")) << clerk.screen();
    door_type(clerk, "secret1\r");
    ASSERT_TRUE(door_see(clerk, "*******\nSecurity rejects your pass.\n")) << clerk.screen();
    door_type(clerk, "J");
    ASSERT_TRUE(door_see(clerk, "Join which corporation (number)? ")) << clerk.screen();
    door_type(clerk, "1\r");
    ASSERT_TRUE(door_see(clerk, "Password? ")) << clerk.screen();
    door_type(clerk, "Secret1\r");
    ASSERT_TRUE(door_see(clerk, "Welcome to Star Traders.\n")) << clerk.screen();

    // A member takes credits from another in the same sector.
    door_type(clerk, "C");
    ASSERT_TRUE(door_see(clerk, "Transfer with which corporate member (in this sector)? ")) << clerk.screen();
    door_type(clerk, "Boss\r");
    ASSERT_TRUE(door_see(clerk, "(G)ive or (T)ake? ")) << clerk.screen();
    door_type(clerk, "T");
    ASSERT_TRUE(door_see(clerk, "How many? [" + std::string(commas(boss_credits)) + "] ")) << clerk.screen();
    door_type(clerk, "100\r");
    ASSERT_TRUE(door_see(clerk, "Transfer complete.\n")) << clerk.screen();
    ASSERT_TRUE(door_see(clerk, "Corporate command? ")) << clerk.screen();
    g.read([&] { EXPECT_EQ(db.players[boss_idx].credits, boss_credits - 100); });

    // The corporation's fighters guard the home sector; the memo goes out.
    door_type(boss, "Q");
    ASSERT_TRUE(door_see(boss, "(?=Help)? ")) << boss.screen();
    door_type(boss, "F");
    ASSERT_TRUE(door_see(boss, "How many fighters do you want defending this sector? [0] ")) << boss.screen();
    door_type(boss, "30\r");
    ASSERT_TRUE(door_see(boss, "Should these be (C)orporate or (P)ersonal fighters? ")) << boss.screen();
    door_type(boss, "C");
    ASSERT_TRUE(door_see(boss, "charge a (T)oll? ")) << boss.screen();
    door_type(boss, "D");
    ASSERT_TRUE(door_see(boss, "Done.")) << boss.screen();
    ASSERT_TRUE(door_see(boss, "(?=Help)? ")) << boss.screen();
    to_menu(boss);
    door_type(boss, "T");
    ASSERT_TRUE(door_see(boss, "Memo text: ")) << boss.screen();
    door_type(boss, "Meet at the dock\r");
    ASSERT_TRUE(door_see(boss, "Memo sent.\n")) << boss.screen();
    ASSERT_TRUE(door_see(boss, "Corporate command? ")) << boss.screen();

    // The member goes next door, past nothing hostile, and opens the menu again.
    door_type(clerk, "Q");
    ASSERT_TRUE(door_see(clerk, "(?=Help)? ")) << clerk.screen();
    door_type(clerk, away + "\r");
    ASSERT_TRUE(door_see(clerk, "Warping to Sector " + away)) << clerk.screen();
    ASSERT_TRUE(door_see(clerk, "(?=Help)? ")) << clerk.screen();
    to_menu(clerk);

    // Dropped while he sits there: his next key finds him outside, and the
    // transfer it would have opened is not offered.
    door_type(boss, "R");
    ASSERT_TRUE(door_see(boss, "Drop which member? ")) << boss.screen();
    door_type(boss, "Clerk\r");
    ASSERT_TRUE(door_see(boss, "Member dropped.\n")) << boss.screen();
    ASSERT_TRUE(door_see(boss, "Corporate command? ")) << boss.screen();
    door_type(clerk, "C");
    ASSERT_TRUE(door_see(clerk, "C\n\n<< Corporate Menu >>\n<D> Display corporations  <J> Join a corporation")) << clerk.screen();
    ASSERT_TRUE(door_see(clerk, "Corporate command? ")) << clerk.screen();
    EXPECT_EQ(clerk.screen().find("Transfer with"), std::string::npos);
    door_type(clerk, "Q");
    ASSERT_TRUE(door_see(clerk, "(?=Help)? ")) << clerk.screen();

    // Dissolved: the corporation's fighters turn mercenary.
    door_type(boss, "X");
    ASSERT_TRUE(door_see(boss, "Leave the corporation? ")) << boss.screen();
    door_type(boss, "Y");
    ASSERT_TRUE(door_see(boss, "The corporation is dissolved.  Its fighters turn mercenary.\n")) << boss.screen();
    ASSERT_TRUE(door_see(boss, "Corporate command? ")) << boss.screen();

    // The former member comes home and finds the guard hostile.
    door_type(clerk, home + "\r");
    ASSERT_TRUE(door_see(clerk, "30 defensive fighters belonging to Rogue Mercenaries block your way.\n")) << clerk.screen();
    ASSERT_TRUE(door_see(clerk, "(A)ttack or (R)etreat? ")) << clerk.screen();
    door_type(clerk, "R");
    ASSERT_TRUE(door_see(clerk, "You retreat to sector " + away)) << clerk.screen();
    ASSERT_TRUE(door_see(clerk, "(?=Help)? ")) << clerk.screen();

    door_type(boss, "Q");
    ASSERT_TRUE(door_see(boss, "(?=Help)? ")) << boss.screen();
    door_quit(boss);
    door_quit(clerk);

    // The password never crossed either screen, and the files hold its digest only.
    for (const door_caller* c : {&boss, &clerk}) {
        const std::string all = strip_ansi(c->node.out);
        EXPECT_EQ(all.find("ecret1"), std::string::npos);
    }
    g.read([&] {
        EXPECT_EQ(db.corps[1].in_use, 0);
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&db.corps[1]), sizeof(corp_rec)).find("ecret1"),
                  std::string_view::npos);
        EXPECT_EQ(db.players[boss_idx].corp, 0);
        EXPECT_EQ(db.players[clerk_idx].credits, clerk_credits + 100);
        mail_rec box[8];
        ASSERT_EQ(mail_read_all(clerk_idx, box, 8), 2);
        EXPECT_EQ(field_sv(box[0].text), "Meet at the dock");
        EXPECT_EQ(field_sv(box[0].from), "Boss");
        EXPECT_EQ(field_sv(box[1].text), "You have been dropped from the corporation.");
    });
}

}  // namespace
