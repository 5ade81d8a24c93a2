// The tavern and the cinema: Tri-Cron's entry and payouts, the announcement, the
// graffiti wall, the informant and the chat table, and what each costs.
#include <vector>

#include "db/sidefiles.h"
#include "stardock/stardock_internal.h"
#include "stardock_fixture.h"
#include "support/seams.h"

namespace {

using tavern = dock_game;

// The draws of ten Tri-Cron rounds: the first `wins` won 18 to 3, the rest lost 3 to 18.
std::vector<int32_t> rounds_won(int wins) {
    std::vector<int32_t> d;
    for (int r = 0; r < 10; r++) {
        // Each round takes six draws, the player's three first and then the house's three. A won
        // round is 6+6+6 against 1+1+1, and a lost one the reverse.
        const int32_t mine = r < wins ? 6 : 1, house = r < wins ? 1 : 6;
        d.insert(d.end(), {mine, mine, mine, house, house, house});
    }
    return d;
}

// Every event posted so far.
std::vector<event_rec> events() {
    // Starting from 0 fetches from the beginning, so the result covers events from earlier in the
    // same test as well, up to the 64 that fit.
    int32_t last = 0;
    event_rec e[64];
    const int n = evt_fetch(&last, e, 64);
    return std::vector<event_rec>(e, e + n);
}

// The division drops the remainder: 20,199 / 200 gives 100 and 20,200 / 200 gives 101. An empty or
// negative jackpot falls back to the floor of 100.
TEST(tricron, the_entry_is_a_200th_of_the_jackpot_but_never_below_100) {
    const int32_t rows[][2] = {{5000, 100}, {20199, 100}, {20200, 101}, {30000, 150}, {0, 100}, {-4000, 100},
                               {INT32_MAX, INT32_MAX / 200}};
    for (const auto& r : rows) EXPECT_EQ(tricron_entry(r[0]), r[1]) << r[0];
}

// Ten wins pay the jackpot and put it back to 5,000. Six to nine pay twice the entry, 2 * 150 =
// 300, and leave the jackpot at 30,075, so that money does not come out of it. The INT32_MAX row
// shows that the largest jackpot is paid in full.
TEST(tricron, ten_wins_take_the_jackpot_six_to_nine_double_the_entry_fewer_nothing) {
    struct row {
        int wins;
        int32_t entry, jackpot;
        int64_t payout;
        int32_t jackpot_after;
    } rows[] = {
        {10, 100, 5050, 5050, 5000}, {9, 150, 30075, 300, 30075}, {6, 150, 30075, 300, 30075},
        {5, 150, 30075, 0, 30075},   {0, 100, 5050, 0, 5050},     {10, 100, INT32_MAX, INT32_MAX, 5000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.wins);
        const tricron_outcome o = tricron_settle(r.wins, r.entry, r.jackpot);
        EXPECT_EQ(o.payout, r.payout);
        EXPECT_EQ(o.jackpot, r.jackpot_after);
    }
}

// Half of the entry goes into the jackpot before the dice are thrown. With 5,000 the entry is 100
// and the jackpot becomes 5,050, so a full win ends at 100,000 - 100 + 5,050 = 104,950 credits.
TEST_F(tavern, a_tricron_game_feeds_the_jackpot_before_the_dice_and_pays_by_rounds_won) {
    struct row {
        int wins;
        int32_t jackpot;
        int32_t credits_after, jackpot_after;
        const char* expect;
    } rows[] = {
        // Entry 100 raises the jackpot to 5,050 first; ten wins take all of it.
        {10, 5000, 100000 - 100 + 5050, 5000, "*** JACKPOT!  You win 5,050 credits! ***\n"},
        // Entry 150 adds 75; six wins pay 300.
        {6, 30000, 100000 - 150 + 300, 30075, "You won 6 rounds and collect 300 credits.\n"},
        {5, 30000, 100000 - 150, 30075, "You won only 5 rounds.  The house thanks you.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.wins);
        trader(0, "Ripley");
        db.hdr.tricron_jackpot = r.jackpot;
        save();
        const std::vector<int32_t> draws = rounds_won(r.wins);
        // The draws must be queued before the call, because the game takes them in this order as
        // it throws.
        rnd_script(draws);
        const std::string seen = play("GYQ", sd_tavern);
        // Nothing left over means the game used all sixty draws, ten rounds of six.
        EXPECT_EQ(rnd_script_left(), 0);
        rnd_script({});
        // The announced jackpot is the one before this entry is added, so it is compared with the
        // row's starting value.
        EXPECT_TRUE(contains(seen, "Tri-Cron - the jackpot stands at " + std::string(commas(r.jackpot)) +
                                       " credits.  Entry costs " + commas(tricron_entry(r.jackpot)) + ".\n"))
            << seen;
        // Every row wins at least five rounds, and the wins come first, so round 1 is a win in all
        // of them.
        EXPECT_TRUE(contains(seen, "Round  1: your crons 18  house  3  win\n")) << seen;
        EXPECT_TRUE(contains(seen, r.expect)) << seen;
        reload();
        EXPECT_EQ(me_rec().credits, r.credits_after);
        EXPECT_EQ(db.hdr.tricron_jackpot, r.jackpot_after);
    }
    char lines[4][news_entry_size];
    // Three games were played and only one line was logged, so a win of six rounds makes no news.
    ASSERT_EQ(news_read(lines, 4, 1), 1);
    EXPECT_TRUE(contains(lines[0], "Ripley hit the Tri-Cron jackpot for 5,050 credits!")) << lines[0];
}

TEST_F(tavern, a_tie_goes_to_the_house_and_a_poor_player_cannot_enter) {
    // Sixty draws of 3 make every round 9 against 9. If ties went to the player, this would be ten
    // wins and the jackpot.
    std::vector<int32_t> draws(60, 3);
    rnd_script(draws);
    std::string seen = play("GYQ", sd_tavern);
    rnd_script({});
    EXPECT_TRUE(contains(seen, "Round 10: your crons  9  house  9  lose\nYou won only 0 rounds.")) << seen;

    // One credit below the lowest entry, whatever the lost game left him with.
    me_rec().credits = 99;
    save();
    seen = play("GYQ", sd_tavern);
    EXPECT_TRUE(contains(seen, "You can't afford the entry.\n")) << seen;
    EXPECT_FALSE(contains(seen, "Round"));
    reload();
    EXPECT_EQ(me_rec().credits, 99);
    // The 50 above 5,000 comes from the first game's entry of 100; the refused visit added
    // nothing.
    EXPECT_EQ(db.hdr.tricron_jackpot, 5050);
}

TEST_F(tavern, the_latest_announcement_replaces_the_first_without_terminal_codes) {
    play("AFree drinks at |14Sol\rQ", sd_tavern);
    // play() acts for whichever slot me names, so from here the caller is Bishop.
    me = 1;
    const std::string seen = play("AMeet me in 42\rQ", sd_tavern);
    EXPECT_TRUE(contains(seen, "Your announcement: Meet me in 42\nPosted by the door.\n")) << seen;
    reload();
    EXPECT_EQ(field_str(db.hdr.tavern_notice), "Meet me in 42");
    EXPECT_EQ(field_str(db.hdr.tavern_notice_by), "Bishop");
    EXPECT_EQ(db.players[0].credits, 99500);
    EXPECT_EQ(db.players[1].credits, 99500);

    me = 0;
    play("A|\rQ", sd_tavern);  // nothing left once the codes are gone: not posted
    // Only the record in memory changes here; the save() below stores it before Bishop's call.
    db.players[1].credits = 499;
    me = 1;
    save();
    // No text is typed after the A, so the price is checked before the announcement is asked for.
    EXPECT_TRUE(contains(play("AQ", sd_tavern), "The barkeep wants 500 credits to post it.\n"));
    reload();
    EXPECT_EQ(field_str(db.hdr.tavern_notice), "Meet me in 42");
    // Ripley still has what his first announcement left him, so the one that was stripped to
    // nothing cost him nothing.
    EXPECT_EQ(db.players[0].credits, 99500);
}

TEST_F(tavern, the_ninth_graffiti_line_replaces_the_first_and_the_wall_reads_in_slot_order) {
    for (int k = 1; k <= 9; k++) play("UYline " + std::to_string(k) + "\rQ", sd_tavern);
    const std::string seen = play("UNQ", sd_tavern);
    EXPECT_TRUE(contains(seen, "You read the graffiti on the wall:\n  line 9\n  line 2\n  line 3\n  line 4\n"
                               "  line 5\n  line 6\n  line 7\n  line 8\nAdd your own? No\n"))
        << seen;
    reload();
    EXPECT_EQ(db.hdr.graffiti_next, 1);
    EXPECT_EQ(me_rec().credits, 100000);
}

TEST_F(tavern, the_informant_locates_for_5000_but_not_the_cloaked_and_never_heard_costs_nothing) {
    db.players[1].sector = 13;
    save();
    struct row {
        uint8_t cloaked;
        std::vector<int32_t> draws;
        const char* keys;
        const char* expect;
        int32_t credits_after;
    } rows[] = {
        {0, {1}, "TLBish\r", "\"Bishop? Last I heard, around sector 13.\"\n", 95000},
        {0, {0}, "TLBish\r", "\"Haven't seen that one in days.\"  He pockets your credits anyway.\n", 95000},
        {1, {}, "TLBish\r", "\"Haven't seen that one in days.\"  He pockets your credits anyway.\n", 95000},
        {0, {}, "TLZed\r", "Who? Zed\n\"Never heard of 'em.\"\n", 100000},
        {0, {6}, "TG", "\"Limpet mines tell their owner where you are.  The police will scrape them off.\"\n", 99900},
        {0, {}, "TQ", "<Q> Nothing\n? Q\n", 100000},
    };
    // A draw of 1 gets the sector and a draw of 0 the shrug, and both cost 5,000. A cloaked trader
    // always gets the shrug, at the same price. "Bish" is enough to find Bishop, while an unknown
    // name is free.
    for (const row& r : rows) {
        SCOPED_TRACE(r.expect);
        trader(0, "Ripley");
        // Bishop is not set up anew in the loop, so he stays in sector 13 for every row and only
        // his cloak changes.
        db.players[1].cloaked = r.cloaked;
        save();
        rnd_script(r.draws);
        const std::string seen = play(std::string(r.keys) + "Q", sd_tavern);
        EXPECT_EQ(rnd_script_left(), 0);
        rnd_script({});
        EXPECT_TRUE(contains(seen, r.expect)) << seen;
        reload();
        EXPECT_EQ(me_rec().credits, r.credits_after);
    }
}

TEST_F(tavern, drinks_food_and_the_cinema_cost_their_price_or_are_refused) {
    struct row {
        int32_t credits;
        std::function<std::string()> visit;
        const char* expect;
        int32_t credits_after;
    } rows[] = {
        {10, [this] { return play("BQ", sd_tavern); }, "For 10 credits you get a Saurian brandy, smooth and blue.\n", 0},
        {9, [this] { return play("BQ", sd_tavern); }, "You can't even afford a drink.\n", 9},
        {25, [this] { return play("EQ", sd_tavern); },
         "The Blue Plate Special arrives.  The food is blue.  The plate isn't.\n", 0},
        {24, [this] { return play("EQ", sd_tavern); }, "No credits, no food.\n", 24},
        {5, [this] { return play("CQ"); }, "Tonight's feature: \"Sector 1\" - a documentary about the traffic jams at Terra.\n",
         0},
        {4, [this] { return play("CQ"); }, "Tickets are 5 credits.\n", 4},
    };
    // The rows come in pairs, the exact price and one credit less: 10 and 9, 25 and 24, 5 and 4.
    // The cinema rows call play() without a menu, so they start from the StarDock's main menu
    // instead of the tavern's.
    for (const row& r : rows) {
        SCOPED_TRACE(r.expect);
        trader(0, "Ripley").credits = r.credits;
        save();
        scripted_draws d{1};
        EXPECT_TRUE(contains(r.visit(), r.expect));
        reload();
        EXPECT_EQ(me_rec().credits, r.credits_after);
    }
}

TEST_F(tavern, chat_lines_go_out_without_codes_and_a_blank_line_leaves_posting_nothing) {
    // A line that is nothing but codes is not posted, and does not leave the table either.
    const std::string seen = play("CHello |12all\r|\r\rQ", sd_tavern);
    EXPECT_TRUE(contains(seen, "You pull up a chair at the crowded table.  Type to talk; blank line to leave.\n"
                               "> Hello 12all\n"))
        << seen;
    EXPECT_EQ(in_tavern, 0);
    const std::vector<event_rec> posted = events();
    // This has to be fatal, since the checks below read the first element and an empty vector has
    // none.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, evt_tavern);
    EXPECT_EQ(posted[0].target, 0);
    // The sender is the slot plus one, so Ripley in slot 0 is 1.
    EXPECT_EQ(posted[0].sender, 1);
    EXPECT_STREQ(posted[0].text, "Hello 12all");
}

}  // namespace
