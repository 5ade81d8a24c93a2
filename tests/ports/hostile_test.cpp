// Robbing and attacking a port: the outcome of each draw, what the robber, the
// attacker and the port keep, and a port destroyed while another trader deals there.
#include <fstream>

#include "ports_fixture.h"

namespace {

// Sector number 15 is also spelled out in the log line that attacking_a_port_by_the_draw looks
// for, so the two must change together.
constexpr int32_t outside = 15;  // a sector beyond FedSpace

// Adds two things to port_game: a trader who starts at alignment -100, and a way to read the daily
// log. The alignments expected in the tables count down from there, so -106 means a loss of 6.
class hostile : public port_game {
protected:
    void SetUp() override {
        // The base must run first: it makes the game and fills the trader's record, which would
        // otherwise replace the alignment set below. The second save then puts that alignment in
        // the files too.
        port_game::SetUp();
        me_rec().alignment = -100;
        save();
    }
    // The daily log as it stands, one string.
    std::string news() const {
        // Opened anew at each call, so it shows what has been written up to then. If the file
        // can't be opened the result is an empty string, not a failure.
        std::ifstream f(dir.file("zq_news.txt"));
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
};

// With no experience the credit risk is the take divided by 40, rounded down: 1,000 gives 25 and
// 100 gives 2. These are the bare figures; the least risk that a small take carries is added
// later, and shows only in the rob_port tables.
TEST(rob_risk, grows_with_the_take_and_shrinks_with_experience) {
    EXPECT_EQ(rob_credits_risk(1000, 0), 25);
    EXPECT_EQ(rob_credits_risk(100, 0), 2);
    EXPECT_EQ(rob_credits_risk(4000, 0), 100);
    EXPECT_EQ(rob_credits_risk(1000, 1000), 10);
    EXPECT_EQ(rob_credits_risk(1000, -50), 25);  // a damaged experience counts as none
    // The take is too large for 32 bits, so this holds the calculation to a wider type. It also
    // shows that the risk is not capped at 100.
    EXPECT_EQ(rob_credits_risk(9999999999, 0), 249999999);
    EXPECT_EQ(rob_product_risk(25, 0), 25);
    EXPECT_EQ(rob_product_risk(1, 0), 1);
    EXPECT_EQ(rob_product_risk(25, 300), 12);
}

// The robber is caught when the draw is below the risk, so the rows come in pairs on either side
// of that edge. A catch takes half the credits, rounded down (500 of 1,001), and leaves the vault
// and the alignment alone. It also costs 55 of 1,000 experience, but a robber with none stays at
// 0.
TEST_F(hostile, grabbing_credits_by_the_draw) {
    struct row {
        const char* what;
        int32_t experience, credits, vault;
        const char* amount;
        int32_t draw;
        const char* outcome;  // the line after the amount
        int32_t credits_after, vault_after, experience_after, alignment_after;
    } rows[] = {
        {"1,000 with no experience: caught below 25", 0, 10000, 50000, "1000", 24,
         "Busted!  Port security confiscates 5,000 credits.", 5000, 50000, 0, -100},
        {"1,000 with no experience: away at 25", 0, 10000, 50000, "1000", 25,
         "Success!  You slip away with 1,000 credits.", 11000, 49000, 2, -106},
        {"100 carries the floor of 8: caught at 7", 0, 10000, 50000, "100", 7,
         "Busted!  Port security confiscates 5,000 credits.", 5000, 50000, 0, -100},
        {"100 carries the floor of 8: away at 8", 0, 10000, 50000, "100", 8,
         "Success!  You slip away with 100 credits.", 10100, 49900, 2, -105},
        {"4,000 is always caught", 0, 10000, 50000, "4000", 99,
         "Busted!  Port security confiscates 5,000 credits.", 5000, 50000, 0, -100},
        {"an empty vault is always caught", 0, 10000, 0, "100", 99,
         "Busted!  Port security confiscates 5,000 credits.", 5000, 0, 0, -100},
        {"a robber caught with 1,001 keeps 501", 1000, 1001, 50000, "1000", 9,
         "Busted!  Port security confiscates 500 credits.", 501, 50000, 945, -100},
        {"experience lowers the risk", 1000, 1001, 50000, "1000", 10,
         "Success!  You slip away with 1,000 credits.", 2001, 49000, 1002, -106},
        {"no more than the vault holds, away", 0, 10000, 700, "1000", 30,
         "Success!  You slip away with 700 credits.", 10700, 0, 2, -105},
    };
    // The rows share one game folder, so the trader and the port are built afresh for each row,
    // while the daily log keeps growing until it is searched after the loop.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        player_rec& p = trader(0, "Ripley", "Nostromo");
        p.alignment = -100;
        p.experience = r.experience;
        p.credits = r.credits;
        // port() fills the vault with 50,000, so the row's own figure has to be set after it.
        port(here, 1, "Trader Joe").port_credits = r.vault;
        save();
        scripted_draws draw{r.draw};
        // The C is taken as a single key, without Enter; the carriage return ends only the amount.
        std::string seen = play(std::string("C") + r.amount + "\r", [] { rob_port(here); });
        EXPECT_EQ(draw.left(), 0) << "the draw was never made";
        // Looks for the echoed amount with the outcome on the very next line, so an extra message
        // between them fails the row.
        EXPECT_NE(seen.find(std::string("? ") + r.amount + "\n" + r.outcome + "\n"), std::string::npos) << seen;
        EXPECT_EQ(me_rec().credits, r.credits_after);
        EXPECT_EQ(sec().port_credits, r.vault_after);
        EXPECT_EQ(me_rec().experience, r.experience_after);
        EXPECT_EQ(me_rec().alignment, r.alignment_after);
    }
    // Caught or not, the deed is in the daily log under the robber's name or the sector.
    EXPECT_NE(news().find("Ripley was caught trying to rob the port in sector 5."), std::string::npos);
    // A successful robbery is logged by sector only, while the line for a failed one names the
    // robber.
    EXPECT_NE(news().find("The port at sector 5 reports a robbery."), std::string::npos);
}

TEST_F(hostile, a_robbery_reads_exactly_so_and_is_written_to_the_files) {
    me_rec().experience = 5000;  // rank 13: 3 points more make no new rank
    save();
    // 2,000 credits carry a risk of 50 even with no experience, so a draw of 50 gets away whatever
    // the experience takes off.
    scripted_draws draw{50};
    EXPECT_EQ(play("C2000\r", [] { rob_port(here); }),
              "Do you want to rob (C)redits or steal (P)roduct? C\n"
              "The port has about 50,000 credits in its vault.\n"
              "How much do you want to grab? 2000\n"
              "Success!  You slip away with 2,000 credits.\n"
              "For that your alignment went down by 7 points.\n"
              "and you receive 3 experience points.\n");
    // Closing and reopening drops the tables in memory, so the checks below see only what the
    // robbery wrote to the files.
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_EQ(me_rec().credits, 12000);
    EXPECT_EQ(sec().port_credits, 48000);
    // A vault of 1,999 shows as about 1,000; a blank or zero grab ends it.
    sec().port_credits = 1999;
    save();
    EXPECT_EQ(play("C\r", [] { rob_port(here); }),
              "Do you want to rob (C)redits or steal (P)roduct? C\n"
              "The port has about 1,000 credits in its vault.\n"
              "How much do you want to grab? \n");
    EXPECT_EQ(play("C0\r", [] { rob_port(here); }).find("Busted"), std::string::npos);
    // Enter at the first question leaves at once, before the vault is shown.
    EXPECT_EQ(play("\r", [] { rob_port(here); }), "Do you want to rob (C)redits or steal (P)roduct? \n");
    EXPECT_EQ(sec().port_credits, 1999);
}

// As with credits, a draw below the risk is a catch, and one hold carries a risk of 10 instead of
// its bare 1. In these rows a theft lowers alignment by 3, plus 1 for each full ten holds, so 12
// holds cost 4 and 30 cost 6. A catch leaves the stock and the alignment as they were, but may
// cost holds.
TEST_F(hostile, stealing_product_by_the_draw) {
    // Class 1 sells only equipment. The Merchant Cruiser is fitted with 20 holds at least.
    struct row {
        const char* what;
        int32_t experience, holds, ore, colonists, stock;
        const char* keys;
        int32_t draw;
        const char* outcome;
        int32_t holds_after, ore_after, equipment_after, stock_after, experience_after, alignment_after;
    } rows[] = {
        {"25 holds with no experience: caught below 25", 0, 60, 30, 0, 1000, "E25\r", 24,
         "Busted!  The dock crew rips out 3 of your cargo holds.", 57, 30, 0, 1000, 0, -100},
        {"25 holds with no experience: away at 25", 0, 60, 30, 0, 1000, "E25\r", 25,
         "You load 25 holds of Equipment without being seen.", 60, 30, 25, 975, 3, -105},
        {"1 hold carries the floor of 10: caught at 9", 0, 60, 30, 0, 1000, "E1\r", 9,
         "Busted!  The dock crew rips out 1 of your cargo holds.", 59, 30, 0, 1000, 0, -100},
        {"1 hold carries the floor of 10: away at 10", 0, 60, 30, 0, 1000, "E1\r", 10,
         "You load 1 holds of Equipment without being seen.", 60, 30, 1, 999, 1, -103},
        {"a blank count takes every free hold", 300, 60, 30, 0, 1000, "E\r", 50,
         "You load 30 holds of Equipment without being seen.", 60, 30, 30, 970, 304, -106},
        {"cut to the stock", 300, 60, 30, 0, 12, "E25\r", 50,
         "You load 12 holds of Equipment without being seen.", 60, 30, 12, 0, 302, -104},
        {"nothing left to take is always caught", 1000, 60, 30, 0, 0, "E5\r", 99,
         "Busted!  The dock crew rips out 1 of your cargo holds.", 59, 30, 0, 0, 945, -100},
        {"the hull's own holds stay", 0, 20, 10, 0, 1000, "E5\r", 0,
         "Busted!  The dock crew rips out 0 of your cargo holds.", 20, 10, 0, 1000, 0, -100},
        {"cargo that no longer fits is shed", 0, 22, 22, 0, 0, "E5\r", 99,
         "Busted!  The dock crew rips out 1 of your cargo holds.", 21, 21, 0, 0, 0, -100},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        player_rec& p = trader(0, "Ripley", "Nostromo");
        p.alignment = -100;
        p.experience = r.experience;
        p.holds = r.holds;
        p.cargo[0] = r.ore;
        p.colonists = r.colonists;
        // Index 2 is equipment, the one product a Class 1 port sells, and index 0 in the cargo is
        // fuel ore. Set after port(), which fills the stock to 1,000.
        port(here, 1, "Trader Joe").port_stock[2] = r.stock;
        save();
        scripted_draws draw{r.draw};
        std::string seen = play(std::string("P") + r.keys, [] { rob_port(here); });
        EXPECT_EQ(draw.left(), 0) << "the draw was never made";
        EXPECT_NE(seen.find(std::string("\n") + r.outcome + "\n"), std::string::npos) << seen;
        EXPECT_EQ(p.holds, r.holds_after);
        EXPECT_EQ(p.cargo[0], r.ore_after);
        EXPECT_EQ(p.cargo[2], r.equipment_after);
        EXPECT_EQ(sec().port_stock[2], r.stock_after);
        EXPECT_EQ(p.experience, r.experience_after);
        EXPECT_EQ(p.alignment, r.alignment_after);
        // Cargo and colonists share the holds, so after a theft or a catch the load must still fit
        // in the holds that are left.
        EXPECT_GE(holds_free(p), 0);
    }
    // No robbery, caught or not, makes the daily log.
    EXPECT_EQ(news().find("rob"), std::string::npos);
}

// Nine units must go, one from each kind in turn, skipping a kind that has run out. The first
// round takes 4 and leaves 2, 0, 4 and 19; the second takes 3 and leaves 1, 0, 3 and 18; the third
// needs only ore and equipment, ending at 0, 0, 2 and 18.
TEST_F(hostile, the_dock_crew_sheds_ore_organics_equipment_then_colonists_in_turn) {
    player_rec& p = me_rec();
    p.holds = 21;  // an overfull record; one hold goes: 29 loads in 20 holds
    p.cargo[0] = 3;
    p.cargo[1] = 1;
    p.cargo[2] = 5;
    p.colonists = 20;
    // With no stock there is nothing to take, which is a certain catch, so this test needs no
    // scripted draw.
    sec().port_stock[2] = 0;
    save();
    std::string seen = play("PE5\r", [] { rob_port(here); });
    EXPECT_NE(seen.find("Busted!  The dock crew rips out 1 of your cargo holds.\n"), std::string::npos) << seen;
    EXPECT_EQ(p.cargo[0], 0);
    EXPECT_EQ(p.cargo[1], 0);
    EXPECT_EQ(p.cargo[2], 2);
    EXPECT_EQ(p.colonists, 18);
    EXPECT_EQ(holds_free(p), 0);
}

TEST_F(hostile, product_the_port_buys_cannot_be_stolen) {
    // A copy, not a reference, so that it still holds the old record when the two are compared at
    // the end.
    const player_rec before = me_rec();
    EXPECT_EQ(play("PF", [] { rob_port(here); }),
              "Do you want to rob (C)redits or steal (P)roduct? P\n"
              "Steal which product: (F)uel Ore, (O)rganics or (E)quipment? F\n"
              "They don't stock that here.\n");
    EXPECT_EQ(play("PQ", [] { rob_port(here); }),
              "Do you want to rob (C)redits or steal (P)roduct? P\n"
              "Steal which product: (F)uel Ore, (O)rganics or (E)quipment? Q\n");
    // Compares the whole record, so a change to any field fails, not only to credits or cargo.
    EXPECT_EQ(memcmp(&me_rec(), &before, sizeof before), 0);
    EXPECT_EQ(sec().port_stock[0], 1000);
}

// The draw is a percentage of the attacker's power, and the result must be greater than the
// defence: 95 against 95 loses, 96 wins. A win costs as many fighters as the port had and loots
// half the vault. A loss costs all those committed, and the port loses half the drawn power,
// rounded down: 60 fighters at 110 make 66, so 80 defenders drop by 33 to 47.
TEST_F(hostile, attacking_a_port_by_the_draw) {
    // A Merchant Cruiser attacks at odds of 1.0: 100 fighters are a power of 100.
    struct row {
        const char* what;
        int32_t defence;
        const char* commit;
        int32_t draw;
        const char* outcome;
        int32_t fighters_after, defence_after, credits_after, alignment_after, experience_after;
        bool destroyed;
    } rows[] = {
        {"100 against 95 lose at a draw of 95", 95, "\r", 95,
         "Your attack wave is shredded.  All 100 fighters are lost.", 0, 48, 10000, -110, 0, false},
        {"100 against 95 win at a draw of 96", 95, "\r", 96,
         "The port's defences collapse!  You lose 95 fighters and loot 25,000 credits.\n"
         "Trader Joe erupts in a ball of flame.",
         5, 0, 35000, -150, 50, true},
        {"100 against 80 win at the lowest draw", 80, "\r", 90,
         "The port's defences collapse!  You lose 80 fighters and loot 25,000 credits.\n"
         "Trader Joe erupts in a ball of flame.",
         20, 0, 35000, -150, 50, true},
        {"100 against 110 always lose; the port keeps 55", 110, "\r", 110,
         "Your attack wave is shredded.  All 100 fighters are lost.", 0, 55, 10000, -110, 0, false},
        {"fewer committed, fewer lost", 80, "60\r", 110,
         "Your attack wave is shredded.  All 60 fighters are lost.", 40, 47, 10000, -110, 0, false},
        {"more than carried commits all", 0, "500\r", 90,
         "The port's defences collapse!  You lose 0 fighters and loot 25,000 credits.\n"
         "Trader Joe erupts in a ball of flame.",
         100, 0, 35000, -150, 50, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        player_rec& p = trader(0, "Ripley", "Nostromo");
        // trader() puts the player in the port's usual sector, where attacks are refused, so he is
        // moved out before the call.
        p.sector = outside;
        p.fighters = 100;
        p.alignment = -100;
        // Rebuilding the port also clears its destroyed mark, so a row that follows a win starts
        // with a standing port. port() does not touch the fighters, hence the line below.
        sector_rec& s = port(outside, 1, "Trader Joe");
        s.port_fighters = r.defence;
        save();
        scripted_draws draw{r.draw};
        std::string seen = play(r.commit, [] { attack_port(outside); });
        EXPECT_EQ(draw.left(), 0) << "the draw was never made";
        EXPECT_NE(seen.find("How many fighters do you commit? [100] "), std::string::npos) << seen;
        EXPECT_NE(seen.find(std::string("\n") + r.outcome + "\n"), std::string::npos) << seen;
        EXPECT_EQ(p.fighters, r.fighters_after);
        EXPECT_EQ(s.port_fighters, r.defence_after);
        EXPECT_EQ(p.credits, r.credits_after);
        EXPECT_EQ(p.alignment, r.alignment_after);
        EXPECT_EQ(p.experience, r.experience_after);
        EXPECT_EQ(s.port_destroyed != 0, r.destroyed);
        if (r.destroyed) {
            // Half the vault went to the attacker as loot; the other half is lost with the port.
            EXPECT_EQ(s.port_credits, 0);
            EXPECT_EQ(s.port_class, 1);  // the ruin keeps its class and stock
            EXPECT_EQ(s.port_stock[2], 1000);
        } else {
            EXPECT_EQ(s.port_credits, 50000);
        }
    }
    EXPECT_NE(news().find("Ripley destroyed the starport Trader Joe in sector 15!"), std::string::npos);
}

TEST_F(hostile, an_attack_reads_exactly_so) {
    player_rec& p = me_rec();
    p.sector = outside;
    p.fighters = 1000;
    port(outside, 2, "Far Point").port_fighters = 300;
    save();
    // At 100 the power is the full 1,000, well above the 300 defenders. The 53 points of
    // experience are 3 more than the 50 that the smaller ports in the table above give.
    scripted_draws draw{100};
    EXPECT_EQ(play("\r", [] { attack_port(outside); }),
              "Port defences estimated at 300 fighters.\n"
              "How many fighters do you commit? [1,000] \n"
              "The port's defences collapse!  You lose 300 fighters and loot 25,000 credits.\n"
              "Far Point erupts in a ball of flame.\n"
              "For that your alignment went down by 50 points.\n"
              "and you receive 53 experience points.\n"
              "Congratulations!  You are now a Smuggler.\n");
    // The ruin refuses docking, a second attack and a robbery.
    EXPECT_EQ(play("", cmd_port), "There is no port in this sector.\n");
    EXPECT_EQ(play("", [] { attack_port(outside); }), "There is no port in this sector.\n");
    // The robber is asked what he wants before the port is looked at, so this call needs a key
    // where the attack above needs none.
    EXPECT_EQ(play("C", [] { rob_port(outside); }),
              "Do you want to rob (C)redits or steal (P)roduct? C\nThere is no port in this sector.\n");
}

TEST_F(hostile, no_attack_in_fedspace_and_none_without_fighters) {
    me_rec().fighters = 100;
    save();
    // The refusal comes before any prompt, so no keys are typed.
    EXPECT_EQ(play("", [] { attack_port(here); }), "The Federation would never allow that here.\n");
    me_rec().sector = outside;
    me_rec().fighters = 0;
    // With no defenders even one fighter would win, so a port still standing at the end shows that
    // committing 0 is no attack at all.
    port(outside, 1, "Trader Joe").port_fighters = 0;
    save();
    EXPECT_EQ(play("\r", [] { attack_port(outside); }),
              "Port defences estimated at 0 fighters.\nHow many fighters do you commit? [0] \n");
    me_rec().fighters = 100;
    EXPECT_TRUE(play("0\r", [] { attack_port(outside); }).ends_with("[100] 0\n"));
    EXPECT_EQ(sec(outside).port_destroyed, 0);
    EXPECT_EQ(me_rec().fighters, 100);
}

// Each call stops at a prompt, another process destroys the port, and then the answer arrives. The
// call must notice the change after the prompt, not rely on what it read before it.
TEST_F(hostile, a_port_destroyed_on_another_node_gives_nothing_more) {
    // Runs in the other node's process, so this test's own tables don't change with it; the news
    // has to come through the files. The stock is left alone, which the last checks count on.
    auto destroy = [] {
        sector_rec& s = db.sectors[here];
        s.port_destroyed = 1;
        s.port_fighters = 0;
        s.port_credits = 0;
        db_dirty_sec(here);
    };
    me_rec().cargo[0] = 50;
    save();
    const player_rec before = me_rec();
    // A trader selling his ore when the port goes up in flames.
    scripted_draws margin{5};
    // The keys run out after the quantity, so the port is destroyed while the trader is being
    // asked about the price.
    std::string seen = play_race("10\r", destroy, "\r", [] { trade_commodity(here, 0, 1); });
    EXPECT_NE(seen.find("The deal fell through.\n"), std::string::npos) << seen;
    // A robber who had just asked how much to grab.
    port(here, 1, "Trader Joe");
    // Puts the rebuilt port in the files, so that the other node finds a standing port to destroy.
    save();
    seen = play_race("C", destroy, "1000\r", [] { rob_port(here); });
    EXPECT_TRUE(seen.ends_with("How much do you want to grab? 1000\nThere is no port in this sector.\n")) << seen;
    // A thief, and an attacker, the same.
    port(here, 1, "Trader Joe");
    save();
    seen = play_race("PE", destroy, "5\r", [] { rob_port(here); });
    // The 50 offered are the trader's free holds: 100 less the 50 of ore he still carries because
    // the sale failed.
    EXPECT_TRUE(seen.ends_with("[50] 5\nThere is no port in this sector.\n")) << seen;
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    // The trader was not reset between the three attempts, so this one comparison, made on the
    // reopened files, covers them all.
    EXPECT_EQ(memcmp(&me_rec(), &before, sizeof before), 0);
    EXPECT_EQ(sec().port_credits, 0);
    // Still at 1,000: the 10 units of ore on offer never reached the port, and below, the 5 of
    // equipment never left it.
    EXPECT_EQ(sec().port_stock[0], 1000);
    EXPECT_EQ(sec().port_stock[2], 1000);
}

}  // namespace
