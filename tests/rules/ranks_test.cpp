// Ranks and titles, and what a trader is told when experience or alignment change.
#include "rules_fixture.h"

// The level is the number of binary digits in the experience: 3 is 11 in binary, so level 2, and 4
// is 100, so level 3. 2047 has 11 digits and 2048 has 12. Zero and below give level 0, and the
// scale stops at 22 although INT32_MAX has 31 digits. The evil titles reach their last name one
// level earlier, at 21.
TEST(ranks, level_and_title_follow_the_doubling_scale) {
    struct {
        int32_t exp;
        int level;
        const char* good;
        const char* evil;
    } rows[] = {
        {INT32_MIN, 0, "Civilian", "Drifter"},
        {-5, 0, "Civilian", "Drifter"},
        {0, 0, "Civilian", "Drifter"},
        {1, 1, "Private", "Petty Nuisance"},
        {2, 2, "Private 1st Class", "Nuisance"},
        {3, 2, "Private 1st Class", "Nuisance"},
        {4, 3, "Lance Corporal", "Troublemaker"},
        {2047, 11, "Chief Warrant Officer", "Corsair"},
        {2048, 12, "Ensign", "Pirate"},
        {65536, 17, "Captain", "Enemy of the Federation"},
        {1048575, 20, "Vice Admiral", "Bane of Worlds"},
        {1048576, 21, "Admiral", "Prime Evil"},
        {2097151, 21, "Admiral", "Prime Evil"},
        {2097152, 22, "Fleet Admiral", "Prime Evil"},
        {INT32_MAX, 22, "Fleet Admiral", "Prime Evil"},
    };
    for (auto r : rows) {
        player_rec p{};
        p.experience = r.exp;
        EXPECT_EQ(rank_level(p), r.level) << r.exp;
        p.alignment = 0;  // exactly 0 counts as good
        EXPECT_STREQ(rank_title(p), r.good) << r.exp;
        p.alignment = -1;
        EXPECT_STREQ(rank_title(p), r.evil) << r.exp;
    }
}

// The first argument is the level and the second the alignment, of which the sign picks the list.
TEST(ranks, a_level_outside_the_scale_is_clamped) {
    EXPECT_STREQ(rank_title_of(-3, 5), "Civilian");
    EXPECT_STREQ(rank_title_of(40, -5), "Prime Evil");
}

using adjust = small_game;

// Experience is held between 0 and INT32_MAX, but the message tells the amount asked for: 5 - 10
// ends at 0 and still says 10 were lost. A promotion is announced once, for the final rank, even
// when many levels are passed, as from 100 to 1234667. Falling in rank is not mentioned.
TEST_F(adjust, experience_changes_are_told_as_the_second_half_of_a_sentence) {
    struct {
        int32_t before, delta, after;
        const char* told;
    } rows[] = {
        {5, -10, 0, "and you lose 10 experience points.\n"},
        {3, 1, 4,
         "and you receive 1 experience point.\n"
         "Congratulations!  You are now a Lance Corporal.\n"},
        {4, 2, 6, "and you receive 2 experience points.\n"},
        {100, 1234567, 1234667,
         "and you receive 1,234,567 experience points.\n"
         "Congratulations!  You are now a Admiral.\n"},
        {10, -1, 9, "and you lose 1 experience point.\n"},
        {INT32_MAX - 5, 100, INT32_MAX, "and you receive 100 experience points.\n"},
        {0, INT32_MIN, 0, "and you lose 2,147,483,648 experience points.\n"},
        {7, 0, 7, ""},
    };
    screen_capture screen;
    player_rec& p = trader(0, "Zed");
    me = 0;
    for (auto r : rows) {
        p.experience = r.before;
        adjust_exp(0, r.delta, 0);
        EXPECT_EQ(p.experience, r.after) << r.before << " + " << r.delta;
        EXPECT_EQ(screen.take(), r.told) << r.before << " + " << r.delta;
    }
}

// Going from 3 to 4 reaches level 3, as in the table above, but an alignment of -20 takes the
// title from the evil list.
TEST_F(adjust, a_new_rank_is_named_by_the_sign_of_alignment) {
    screen_capture screen;
    player_rec& p = trader(0, "Zed");
    me = 0;
    p.experience = 3;
    p.alignment = -20;
    adjust_exp(0, 1, 0);
    EXPECT_EQ(screen.take(),
              "and you receive 1 experience point.\n"
              "Congratulations!  You are now a Troublemaker.\n");
}

// Unlike experience, alignment may go below 0 and is limited only by the 32-bit range. The size of
// a change of INT32_MIN doesn't fit in an int32_t, so it must be worked out in a wider or unsigned
// type before printing.
TEST_F(adjust, alignment_changes_are_told_as_the_first_half_of_a_sentence) {
    struct {
        int32_t before, delta, after;
        const char* told;
    } rows[] = {
        {0, 1, 1, "For that your alignment went up by 1 point.\n"},
        {10, -25, -15, "For that your alignment went down by 25 points.\n"},
        {0, 15000, 15000, "For that your alignment went up by 15,000 points.\n"},
        {INT32_MAX - 1, 10, INT32_MAX, "For that your alignment went up by 10 points.\n"},
        {INT32_MIN + 1, INT32_MIN, INT32_MIN,
         "For that your alignment went down by 2,147,483,648 points.\n"},
        {3, 0, 3, ""},
    };
    screen_capture screen;
    player_rec& p = trader(0, "Zed");
    me = 0;
    for (auto r : rows) {
        p.alignment = r.before;
        adjust_align(0, r.delta, 0);
        EXPECT_EQ(p.alignment, r.after) << r.before << " + " << r.delta;
        EXPECT_EQ(screen.take(), r.told) << r.before << " + " << r.delta;
    }
}

// A message needs both a zero last argument and the index of the trader at the keyboard. The first
// call raises his rank too, so quiet also suppresses the congratulations.
TEST_F(adjust, quiet_calls_and_other_traders_change_values_silently) {
    screen_capture screen;
    player_rec& mine = trader(0, "Zed");
    player_rec& other = trader(1, "Ann");
    me = 0;
    adjust_exp(0, 50, 1);
    adjust_align(0, -50, 1);
    adjust_exp(1, 70, 0);
    adjust_align(1, 70, 0);
    EXPECT_EQ(mine.experience, 50);
    EXPECT_EQ(mine.alignment, -50);
    EXPECT_EQ(other.experience, 70);
    EXPECT_EQ(other.alignment, 70);
    EXPECT_EQ(screen.take(), "");
}

TEST_F(adjust, an_index_outside_the_trader_table_changes_nothing) {
    screen_capture screen;
    trader(5, "Last");
    for (int idx : {-1, 6, 1000, INT32_MIN}) {
        // Makes the bad index the current trader, so the "is it me" test would let a message
        // through and only the range check can stop it. Index 6 is the first past the table.
        me = idx;
        adjust_exp(idx, 10, 0);
        adjust_align(idx, 10, 0);
    }
    EXPECT_EQ(db.players[5].experience, 0);
    EXPECT_EQ(screen.take(), "");
}

// The test never calls db_dirty_pl, so the adjusting functions must mark the record themselves;
// without that the new values would stay in memory. The file is read directly after the unlock,
// which shows that the write is done by then.
TEST_F(adjust, changes_are_marked_for_writing_back) {
    trader(2, "Ann");
    db_lock();
    adjust_exp(2, 300, 1);
    adjust_align(2, -40, 1);
    db_unlock();
    std::vector<unsigned char> file = read_file_bytes(dir.file(fn_plyr));
    // Record 2 ends at three record sizes, so this keeps the copy below inside the bytes that were
    // read.
    ASSERT_GE(file.size(), 3 * sizeof(player_rec));
    player_rec stored;
    memcpy(&stored, file.data() + 2 * sizeof(player_rec), sizeof stored);
    EXPECT_EQ(stored.experience, 300);
    EXPECT_EQ(stored.alignment, -40);
}
