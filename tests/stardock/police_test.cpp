// The police headquarters: the commission, the Ten Most Wanted, rewards posted
// on other traders and Limpet mine removal.
#include "db/sidefiles.h"
#include "stardock/stardock_internal.h"
#include "stardock_fixture.h"

namespace {

using police = dock_game;

// Each refusal row sits one point short on one side: 999 alignment with plenty of experience, then
// 999 experience with plenty of alignment. 1000 and 1000 pass, so both limits are inclusive. The
// last row holds a commission already with -50 and 0, and it is told so, which shows that the held
// flag is tested before the two limits.
TEST_F(police, a_commission_needs_1000_alignment_and_1000_experience) {
    struct row {
        int32_t alignment, experience;
        uint8_t held;
        const char* expect;
        uint8_t held_after;
    } rows[] = {
        {999, 5000, 0, "\"Come back when you've proven yourself: at least 1,000 alignment\nand 1,000 experience.\"\n", 0},
        {5000, 999, 0, "\"Come back when you've proven yourself", 0},
        {1000, 1000, 0,
         "The Commissioner pins the Federation star to your collar.\nYou may now purchase an Imperial StarShip.\n", 1},
        {-50, 0, 1, "You already hold a commission, officer.\n", 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.alignment);
        player_rec& p = trader(0, "Ripley");
        p.alignment = r.alignment;
        p.experience = r.experience;
        p.fed_commission = r.held;
        save();
        const std::string seen = play("AQ", sd_police);
        // The match starts at the echoed A, so the reply has to follow the menu choice with
        // nothing printed in between.
        EXPECT_TRUE(contains(seen, std::string("Your choice? A\n") + r.expect)) << seen;
        // Reading the files again makes the next check see what was stored, not what the call left
        // in memory.
        reload();
        EXPECT_EQ(me_rec().fed_commission, r.held_after);
    }
}

TEST_F(police, the_ten_most_wanted_are_the_lowest_alignments_lower_slot_first_on_a_tie) {
    // Twelve evil traders in slots 2..13 with alignments -10, -20 ... -120, slots 6
    // and 7 tied at -300; two good ones that never show.
    for (int i = 2; i < 14; i++) {
        player_rec& p = trader(i, ("Evil" + std::to_string(i)).c_str());
        // Slot 2 gets -10 and slot 13 gets -120. The bounty of 1,000 per slot number lets the
        // Reward column tell which slot a printed line came from.
        p.alignment = -10 * (i - 1);
        p.bounty = 1000 * i;
    }
    // Without this, slots 6 and 7 would stand at -50 and -60. At -300 they lead the list, and only
    // the slot order can separate them.
    db.players[6].alignment = db.players[7].alignment = -300;
    save();
    int out[10];
    ASSERT_EQ(wanted_list(out, 10), 10);
    // The list holds player slots. After the tied pair come 13 down to 8 (-120 to -70), then 5
    // (-40) and 4 (-30). Slots 3 and 2, at -20 and -10, are evil too but fall outside the ten.
    const int want[10] = {6, 7, 13, 12, 11, 10, 9, 8, 5, 4};
    for (int k = 0; k < 10; k++) EXPECT_EQ(out[k], want[k]) << k;

    const std::string seen = play("EQ", sd_police);
    EXPECT_TRUE(contains(seen, "\n          The Ten Most Wanted\n Rank  Trader                   Alignment   Reward\n"
                               "   1   Evil6                         -300     6,000\n"
                               "   2   Evil7                         -300     7,000\n"
                               "   3   Evil13                        -120    13,000\n"))
        << seen;
    // The menu prompt follows rank 10 at once, so no eleventh line is printed.
    EXPECT_TRUE(contains(seen, "  10   Evil4                          -30     4,000\n\n<< Federal")) << seen;

    // The bounties stay in place here, so a reward alone does not put a trader on the list; zero
    // alignment is not wanted.
    for (int i = 2; i < 14; i++) db.players[i].alignment = 0;
    save();
    EXPECT_TRUE(contains(play("EQ", sd_police), "Reward\n  The galaxy is remarkably law abiding today.\n"));
}

TEST_F(police, rewards_add_to_the_bounty_and_are_refused_on_oneself_and_asked_again_beyond_the_credits) {
    struct row {
        const char* keys;
        const char* expect;
        int32_t credits_after, bounty_after;
    } rows[] = {
        {"PBishop\r2500\r", "How many credits? 2500\nThe officer files your reward.\n", 97500, 3500},
        {"PRipley\r", "Post a reward on which trader? Ripley\nNo such trader.\n", 100000, 1000},
        {"PNobody\r", "No such trader.\n", 100000, 1000},
        {"PBishop\r100001\r0\r", "How many credits? 100001\nPlease enter a value from 0 to 100,000: 0\n", 100000,
         1000},
        {"PBishop\r0\r", "How many credits? 0\n\n<< Federal", 100000, 1000},
        {"PBishop\r-7\r0\r", "How many credits? -7\nPlease enter a value from 0 to 100,000: 0\n", 100000, 1000},
        {"P\r", "Post a reward on which trader? \n\n<< Federal", 100000, 1000},
    };
    // Both traders are set up anew for each row, so the amounts do not build up: 2,500 leaves
    // 100,000 - 2,500 = 97,500 credits and a bounty of 1,000 + 2,500 = 3,500. Amounts out of range
    // are asked for again, and the 0 typed next cancels.
    for (const row& r : rows) {
        SCOPED_TRACE(r.keys);
        trader(0, "Ripley");
        trader(1, "Bishop").bounty = 1000;
        save();
        const std::string seen = play(std::string(r.keys) + "Q", sd_police);
        EXPECT_TRUE(contains(seen, r.expect)) << seen;
        reload();
        EXPECT_EQ(me_rec().credits, r.credits_after);
        EXPECT_EQ(db.players[1].bounty, r.bounty_after);
    }
    char lines[4][news_entry_size];
    // The log is not cleared between rows, so a single line after all seven shows that refused and
    // cancelled rewards make no news.
    ASSERT_EQ(news_read(lines, 4, 1), 1);
    EXPECT_TRUE(contains(lines[0], "A reward of 2,500 credits was posted on Bishop.")) << lines[0];
}

TEST_F(police, limpet_removal_costs_5000_and_a_clean_hull_costs_nothing) {
    struct row {
        int32_t owner, credits;
        const char* expect;
        int32_t owner_after, credits_after;
    } rows[] = {
        {0, 100000, "Your hull is clean.\n", 0, 100000},
        {2, 4999, "You can't afford it.\n", 2, 4999},
        {2, 5000, "A crew scrapes a Limpet mine off your hull.\n", 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.credits);
        trader(0, "Ripley").limpet_owner = r.owner;
        // This has to come after trader(), which sets the credits to 100,000. The rows with 4,999
        // and 5,000 mark the edge: the exact price is enough and leaves 0, while one credit less
        // leaves mine and money as they were.
        me_rec().credits = r.credits;
        save();
        EXPECT_TRUE(contains(play("LQ", sd_police), r.expect));
        reload();
        EXPECT_EQ(me_rec().limpet_owner, r.owner_after);
        EXPECT_EQ(me_rec().credits, r.credits_after);
    }
    EXPECT_TRUE(contains(play("CQ", sd_police), "Rewards are paid automatically when a wanted trader is destroyed.\n"
                                               "Check your Galactic M.A.I.L. for payment notices.\n"));
}

}  // namespace
