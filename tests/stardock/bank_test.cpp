// The bank: deposits and withdrawals between pocket and account, refusals of
// amounts that are not there or would not fit, and transfers into another
// trader's account with the bank's mail.
#include "stardock/stardock_internal.h"
#include "stardock_fixture.h"

namespace {

using bank = dock_game;

// Enter at the amount prompt takes the bracketed default, here all 12,345 on hand, so the account
// goes 500 + 12,345 = 12,845 and, once 300 is withdrawn, 12,545.
TEST_F(bank, enter_moves_everything_and_the_redrawn_balance_shows_it) {
    me_rec().credits = 12345;
    me_rec().bank = 500;
    save();
    const std::string seen = play("D\rW300\rQ", sd_bank);
    // The whole output is compared, not a part of it, so a change to the menu's wording, spacing
    // or redraw fails here even when the amounts are right.
    EXPECT_EQ(seen,
              "\n<< 2nd National Galactic Bank >>\n"
              "Balance: 500 credits.  On hand: 12,345 credits.\n"
              "<D> Deposit  <W> Withdraw  <T> Transfer to another trader  <Q> Leave\n"
              "Your choice? D\n"
              "Deposit how much? [12,345] \n"
              "\n<< 2nd National Galactic Bank >>\n"
              "Balance: 12,845 credits.  On hand: 0 credits.\n"
              "<D> Deposit  <W> Withdraw  <T> Transfer to another trader  <Q> Leave\n"
              "Your choice? W\n"
              "Withdraw how much? [12,845] 300\n"
              "\n<< 2nd National Galactic Bank >>\n"
              "Balance: 12,545 credits.  On hand: 300 credits.\n"
              "<D> Deposit  <W> Withdraw  <T> Transfer to another trader  <Q> Leave\n"
              "Your choice? Q\n");
    reload();
    EXPECT_EQ(me_rec().credits, 300);
    EXPECT_EQ(me_rec().bank, 12545);
}

TEST_F(bank, amounts_not_held_zero_negative_or_beyond_32_bits_are_asked_again) {
    // Each out-of-range answer is asked again and answered 0 there: nothing moves.
    struct row {
        const char* keys;
        const char* refusal;
    } rows[] = {
        {"D1001\r0\r", "Deposit how much? [1,000] 1001\nPlease enter a value from 0 to 1,000: 0\n"},
        {"D-5\r0\r", "Please enter a value from 0 to 1,000: 0\n"},
        {"D9999999999\r0\r", "Please enter a value from 0 to 1,000: 0\n"},
        {"D99999999999999999999\r-9999999999\r0\r",
         "[1,000] 99999999999\nPlease enter a value from 0 to 1,000: -9999999999\n"
         "Please enter a value from 0 to 1,000: 0\n"},
        {"D0\r", ""},
        {"W2001\r0\r", "Please enter a value from 0 to 2,000: 0\n"},
        {"TBishop\r1001\r0\r", "Transfer how much to Bishop? 1001\nPlease enter a value from 0 to 1,000: 0\n"},
        {"TBishop\r0\r", ""},
        {"TBishop\r-1\r0\r", "Please enter a value from 0 to 1,000: 0\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.keys);
        trader(0, "Ripley").credits = 1000;
        // Pocket and account differ so that the range in the refusal tells which one set the
        // limit: 1,000 on hand for deposits and transfers, 2,000 in the account for withdrawals.
        me_rec().bank = 2000;
        trader(1, "Bishop").bank = 0;
        save();
        // The closing Q leaves the bank, so a row's keys must use up its prompts exactly: an
        // out-of-range answer is followed by the 0 that answers the repeated prompt.
        const std::string seen = play(std::string(r.keys) + "Q", sd_bank);
        EXPECT_TRUE(contains(seen, r.refusal)) << seen;
        reload();
        EXPECT_EQ(me_rec().credits, 1000);
        EXPECT_EQ(me_rec().bank, 2000);
        EXPECT_EQ(db.players[1].bank, 0);
        EXPECT_TRUE(mail_of(1).empty());
    }
}

// Each row would end exactly one past INT32_MAX: depositing 1,000 onto INT32_MAX - 999,
// withdrawing 11 onto INT32_MAX - 10, and transferring 1,000 onto Bishop's INT32_MAX - 999.
TEST_F(bank, a_balance_that_would_pass_the_largest_stored_value_is_refused) {
    struct row {
        const char* keys;
        // Starting amounts and expected ones alike, since a refusal must leave the sender's and
        // the receiver's side untouched.
        int32_t credits, bank, other_bank;
    } rows[] = {
        {"D\r", 1000, INT32_MAX - 999, 0},
        {"W\r", INT32_MAX - 10, 11, 0},
        {"TBishop\r1000\r", 1000, 0, INT32_MAX - 999},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.keys);
        trader(0, "Ripley").credits = r.credits;
        me_rec().bank = r.bank;
        trader(1, "Bishop").bank = r.other_bank;
        save();
        const std::string seen = play(std::string(r.keys) + "Q", sd_bank);
        EXPECT_TRUE(contains(seen, "That would be more credits than the bank can count.\n")) << seen;
        reload();
        EXPECT_EQ(me_rec().credits, r.credits);
        EXPECT_EQ(me_rec().bank, r.bank);
        EXPECT_EQ(db.players[1].bank, r.other_bank);
    }
}

TEST_F(bank, a_transfer_goes_into_the_receivers_account_with_the_banks_mail) {
    // "Bishop" is now also the start of a longer name; typed in full it must still find player 1
    // and not count as ambiguous.
    trader(2, "Bishop Two");
    me_rec().credits = 5000;
    save();
    const std::string seen = play("TBishop\r1200\rQ", sd_bank);
    EXPECT_TRUE(contains(seen, "Transfer to which trader? Bishop\nTransfer how much to Bishop? 1200\n"
                               "Transfer complete.\n"))
        << seen;
    reload();
    EXPECT_EQ(me_rec().credits, 3800);
    EXPECT_EQ(db.players[1].bank, 1200);
    EXPECT_EQ(db.players[1].credits, 100000);
    EXPECT_EQ(mail_of(1), std::vector<std::string>{"Galactic Bank: Ripley transferred 1,200 credits into your bank account."});
}

TEST_F(bank, oneself_an_ambiguous_prefix_or_nobody_is_no_such_trader) {
    // With a second Bishop in the game, "Bish" fits two traders and must pick neither.
    trader(2, "Bishop Two");
    save();
    for (const char* name : {"Ripley", "Bish", "Nobody"}) {
        SCOPED_TRACE(name);
        const std::string seen = play(std::string("T") + name + "\rQ", sd_bank);
        EXPECT_TRUE(contains(seen, std::string("Transfer to which trader? ") + name + "\nNo such trader.\n")) << seen;
    }
    reload();
    EXPECT_EQ(me_rec().credits, 100000);
}

TEST_F(bank, a_transfer_is_decided_on_what_the_sender_still_holds) {
    // The amount is asked on 5,000 credits; another node spends 4,500 of them meanwhile.
    me_rec().credits = 5000;
    save();
    // The step has to be armed before play starts the bank. It carries the remaining keys, so the
    // amount is typed only after the other node's change.
    interleave::arm(dir.path, capture,
                    [] {
                        db.players[0].credits = 500;
                        db_dirty_pl(0);
                    },
                    "1000\rQ");
    const std::string seen = play("TBishop\r", sd_bank);
    // 1,000 was within the 5,000 first seen but is more than the 500 left; the menu comes back
    // directly after the answer.
    EXPECT_TRUE(contains(seen, "Transfer how much to Bishop? 1000\n\n<< 2nd National")) << seen;
    EXPECT_FALSE(contains(seen, "Transfer complete.")) << seen;
    reload();
    // 500 is the other node's figure: writing back an amount worked out from the older 5,000 would
    // undo its spending.
    EXPECT_EQ(me_rec().credits, 500);
    EXPECT_EQ(db.players[1].bank, 0);
    EXPECT_TRUE(mail_of(1).empty());
}

}  // namespace
