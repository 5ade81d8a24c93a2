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
#include "support/session_fixture.h"
#include "term/term.h"

namespace {

constexpr int boss_idx = 0;   // registers first
constexpr int clerk_idx = 1;  // registers second

// Opens the game, runs change under the lock, writes it back and closes.
template <class F>
void edit_game(const game_dir& g, F change) {
    ASSERT_EQ(db_open(g.path.c_str()), 0);
    db_lock();
    change();
    db_unlock();
    db_close();
}

// Two sectors outside FedSpace joined both ways.
struct lane {
    int32_t home = 0, away = 0;
};

lane find_lane(const game_dir& g) {
    lane l;
    EXPECT_EQ(db_open(g.path.c_str()), 0);
    auto open_space = [](int32_t s) { return s > 10 && s != db.hdr.stardock_sector; };
    for (int32_t a = 11; a <= db.hdr.num_sectors && !l.home; a++)
        for (int32_t b : db.sectors[a].warps)
            if (open_space(a) && b != 0 && open_space(b) && warp_exists(b, a)) {
                l = lane{a, b};
                break;
            }
    db_close();
    EXPECT_NE(l.home, 0) << "no two-way lane outside FedSpace";
    return l;
}

void to_menu(caller& c) {
    type(c, "T");
    ASSERT_TRUE(see(c, "Corporate command? ")) << c.screen();
}

TEST(CorpTwoNodes, found_join_transfer_memo_drop_dissolve_and_the_fighters_turn_on_the_former_member) {
    game_dir g;
    {
        caller b, c;
        start_caller(b, g, "Boss", "Boss", 1);
        register_to_prompt(b, "Boss", "Flag");
        EXPECT_EQ(quit_and_exit(b), 0);
        start_caller(c, g, "Clerk", "Clerk", 2);
        register_to_prompt(c, "Clerk", "Skiff");
        EXPECT_EQ(quit_and_exit(c), 0);
    }
    // Nothing but what the test lays out meets the traders: no raiders, no debris,
    // no mines; both wait side by side out of FedSpace.
    const lane l = find_lane(g);
    int32_t boss_credits = 0, clerk_credits = 0;
    edit_game(g, [&] {
        for (int32_t s = 1; s <= db.hdr.num_sectors; s++) {
            sector_rec& r = db.sectors[s];
            r.navhaz = r.fighters = r.fig_owner = r.armids = r.limpets = r.armid_owner = r.limpet_owner = 0;
            db_dirty_sec(s);
        }
        for (int i = 0; i < db.hdr.num_npcs; i++) {
            db.npcs[i].in_use = 0;
            db_dirty_npc(i);
        }
        for (int idx : {boss_idx, clerk_idx}) {
            player_rec& p = db.players[idx];
            p.sector = p.prev_sector = l.home;
            p.fighters = 50;
            db_dirty_pl(idx);
        }
        boss_credits = db.players[boss_idx].credits;
        clerk_credits = db.players[clerk_idx].credits;
    });
    const std::string home = std::to_string(l.home), away = std::to_string(l.away);

    caller boss, clerk;
    start_caller(boss, g, "Boss", "Boss", 1);
    welcome_to_prompt(boss);
    start_caller(clerk, g, "Clerk", "Clerk", 2);
    welcome_to_prompt(clerk);

    // Founded.
    to_menu(boss);
    type(boss, "M");
    ASSERT_TRUE(see(boss, "Name of your corporation? ")) << boss.screen();
    type(boss, "Star Traders\r");
    ASSERT_TRUE(see(boss, "Corporate password? ")) << boss.screen();
    type(boss, "Secret1\r");
    ASSERT_TRUE(see(boss, "*******\nCorporation #1 is registered.  You are its C.E.O.\n")) << boss.screen();
    ASSERT_TRUE(see(boss, "Corporate command? ")) << boss.screen();

    // Joined, once the password is typed in the right case.
    to_menu(clerk);
    type(clerk, "J");
    ASSERT_TRUE(see(clerk, "Join which corporation (number)? ")) << clerk.screen();
    type(clerk, "1\r");
    ASSERT_TRUE(see(clerk, "Password? ")) << clerk.screen();
    type(clerk, "secret1\r");
    ASSERT_TRUE(see(clerk, "*******\nSecurity rejects your pass.\n")) << clerk.screen();
    type(clerk, "J");
    ASSERT_TRUE(see(clerk, "Join which corporation (number)? ")) << clerk.screen();
    type(clerk, "1\r");
    ASSERT_TRUE(see(clerk, "Password? ")) << clerk.screen();
    type(clerk, "Secret1\r");
    ASSERT_TRUE(see(clerk, "Welcome to Star Traders.\n")) << clerk.screen();

    // A member takes credits from another in the same sector.
    type(clerk, "C");
    ASSERT_TRUE(see(clerk, "Transfer with which corporate member (in this sector)? ")) << clerk.screen();
    type(clerk, "Boss\r");
    ASSERT_TRUE(see(clerk, "(G)ive or (T)ake? ")) << clerk.screen();
    type(clerk, "T");
    ASSERT_TRUE(see(clerk, "How many? [" + std::string(commas(boss_credits)) + "] ")) << clerk.screen();
    type(clerk, "100\r");
    ASSERT_TRUE(see(clerk, "Transfer complete.\n")) << clerk.screen();
    ASSERT_TRUE(see(clerk, "Corporate command? ")) << clerk.screen();
    EXPECT_EQ(read_trader(g, boss_idx).credits, boss_credits - 100);

    // The corporation's fighters guard the home sector; the memo goes out.
    type(boss, "Q");
    ASSERT_TRUE(see(boss, "(?=Help)? ")) << boss.screen();
    type(boss, "F");
    ASSERT_TRUE(see(boss, "How many fighters do you want defending this sector? [0] ")) << boss.screen();
    type(boss, "30\r");
    ASSERT_TRUE(see(boss, "Should these be (C)orporate or (P)ersonal fighters? ")) << boss.screen();
    type(boss, "C");
    ASSERT_TRUE(see(boss, "charge a (T)oll? ")) << boss.screen();
    type(boss, "D");
    ASSERT_TRUE(see(boss, "Done.")) << boss.screen();
    ASSERT_TRUE(see(boss, "(?=Help)? ")) << boss.screen();
    to_menu(boss);
    type(boss, "T");
    ASSERT_TRUE(see(boss, "Memo text: ")) << boss.screen();
    type(boss, "Meet at the dock\r");
    ASSERT_TRUE(see(boss, "Memo sent.\n")) << boss.screen();
    ASSERT_TRUE(see(boss, "Corporate command? ")) << boss.screen();

    // The member goes next door, past nothing hostile, and opens the menu again.
    type(clerk, "Q");
    ASSERT_TRUE(see(clerk, "(?=Help)? ")) << clerk.screen();
    type(clerk, away + "\r");
    ASSERT_TRUE(see(clerk, "Warping to Sector " + away)) << clerk.screen();
    ASSERT_TRUE(see(clerk, "(?=Help)? ")) << clerk.screen();
    to_menu(clerk);

    // Dropped while he sits there: his next key finds him outside, and the
    // transfer it would have opened is not offered.
    type(boss, "R");
    ASSERT_TRUE(see(boss, "Drop which member? ")) << boss.screen();
    type(boss, "Clerk\r");
    ASSERT_TRUE(see(boss, "Member dropped.\n")) << boss.screen();
    ASSERT_TRUE(see(boss, "Corporate command? ")) << boss.screen();
    type(clerk, "C");
    ASSERT_TRUE(see(clerk, "C\n\n<< Corporate Menu >>\n<D> Display corporations  <J> Join a corporation")) << clerk.screen();
    ASSERT_TRUE(see(clerk, "Corporate command? ")) << clerk.screen();
    EXPECT_EQ(clerk.screen().find("Transfer with"), std::string::npos);
    type(clerk, "Q");
    ASSERT_TRUE(see(clerk, "(?=Help)? ")) << clerk.screen();

    // Dissolved: the corporation's fighters turn mercenary.
    type(boss, "X");
    ASSERT_TRUE(see(boss, "Leave the corporation? ")) << boss.screen();
    type(boss, "Y");
    ASSERT_TRUE(see(boss, "The corporation is dissolved.  Its fighters turn mercenary.\n")) << boss.screen();
    ASSERT_TRUE(see(boss, "Corporate command? ")) << boss.screen();

    // The former member comes home and finds the guard hostile.
    type(clerk, home + "\r");
    ASSERT_TRUE(see(clerk, "30 defensive fighters belonging to Rogue Mercenaries block your way.\n")) << clerk.screen();
    ASSERT_TRUE(see(clerk, "(A)ttack or (R)etreat? ")) << clerk.screen();
    type(clerk, "R");
    ASSERT_TRUE(see(clerk, "You retreat to sector " + away)) << clerk.screen();
    ASSERT_TRUE(see(clerk, "(?=Help)? ")) << clerk.screen();

    type(boss, "Q");
    ASSERT_TRUE(see(boss, "(?=Help)? ")) << boss.screen();
    EXPECT_EQ(quit_and_exit(boss), 0);
    EXPECT_EQ(quit_and_exit(clerk), 0);

    // The password never crossed either screen, and the files hold its digest only.
    for (const caller* c : {&boss, &clerk}) {
        const std::string all = strip_ansi(c->node.out);
        EXPECT_EQ(all.find("ecret1"), std::string::npos);
    }
    ASSERT_EQ(db_open(g.path.c_str()), 0);
    EXPECT_EQ(db.corps[1].in_use, 0);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&db.corps[1]), sizeof(corp_rec)).find("ecret1"),
              std::string_view::npos);
    EXPECT_EQ(db.players[boss_idx].corp, 0);
    EXPECT_EQ(db.players[clerk_idx].credits, clerk_credits + 100);
    mail_rec box[8];
    const int n = mail_read_all(clerk_idx, box, 8);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(field_sv(box[0].text), "Meet at the dock");
    EXPECT_EQ(field_sv(box[0].from), "Boss");
    EXPECT_EQ(field_sv(box[1].text), "You have been dropped from the corporation.");
    db_close();
}

}  // namespace
