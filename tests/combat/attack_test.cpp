// The attack command: the target list, exchanges with traders and non-player
// traders, escapes and interdictors, and attacks on sector fighters.
#include <functional>

#include "combat/combat.h"
#include "combat/combat_fixture.h"

namespace {

// Plays out attacks against the small hand-laid game and checks the records, the text on the
// caller's screen and the events and news posted afterwards. A test places the attacker through
// hunter(), adds targets, fixes the random draws where the numbers matter, and types the answers
// ahead, because the attack command reads them while it runs. Taking the screen empties it, so a
// test keeps the text in a string when it checks it more than once. Records are held by reference,
// so the checks read the game's own tables after the attack.
class Attack : public combat_game {
protected:
    // Slot 0 is the one that SetUp makes the caller, so this record is the attacker. A second call
    // lays the same slot again, and references from the first call then show the new values.
    player_rec& hunter(int32_t fighters = 100) {
        player_rec& p = trader(0, "Hunter", hub);
        p.fighters = fighters;
        return p;
    }
};

// The cases pin the order of the refusals. The hub is empty while the fighters are 0, yet the lack
// of fighters is what gets reported; sector 5 is empty too, yet Federation space is named before
// the missing targets.
TEST_F(Attack, refusals_before_any_list) {
    hunter(0);
    cmd_attack();
    EXPECT_EQ(screen(), "You have no fighters to attack with.\n");
    player_rec& p = hunter();
    p.sector = 5;
    cmd_attack();
    EXPECT_EQ(screen(), "Combat is forbidden in Federation space.\n");
    p.sector = hub;
    cmd_attack();
    EXPECT_EQ(screen(), "There is nothing here to attack.\n");
}

TEST_F(Attack, the_list_hides_corp_mates_and_shows_cloaked_ships_one_time_in_three) {
    for (bool cloak_seen : {false, true}) {
        SCOPED_TRACE(cloak_seen);
        hunter().corp = 1;
        trader(1, "Mate", hub, 1);
        trader(2, "Cloaky", hub).cloaked = 1;
        trader(3, "Plain", hub);
        trader(4, "Resting", hub).citadel_rest = 1;
        trader(5, "Ghost", hub).dead = 1;
        // The cloak holds on draws 1 and 2 of rnd(3).
        scripted_draws draws{cloak_seen ? 0 : 1};
        if (cloak_seen) {
            // With two ships to choose from the list is shown, and a bare Enter leaves it without
            // choosing.
            type("\r");
            cmd_attack();
            EXPECT_EQ(screen(), "<1> Cloaky (Merchant Cruiser)\n<2> Plain (Merchant Cruiser)\nAttack which? \n");
        } else {
            // A single target is taken at once.
            type("N");
            cmd_attack();
            EXPECT_EQ(screen(), "Attack Plain? No\n");
        }
    }
}

class CrowdedAttack : public Attack {
protected:
    // SetUp calls sizes() through the virtual, so this override takes effect before the tables are
    // made. The usual 4 non-player records could not hold the 45 ships.
    small_game_sizes sizes() const override {
        small_game_sizes sz = combat_game::sizes();
        sz.npcs = 45;
        return sz;
    }
};

// The list stops at 40 ships, so Trader 0 to Trader 39 take entries 1 to 40 and the fighters still
// get entry 41. Answering 0 at the fighters question commits none, which is why all 500 remain.
TEST_F(CrowdedAttack, forty_ships_and_the_fighters_make_forty_one_entries) {
    hunter();
    for (int i = 0; i < 45; i++) npc(i, npc_alien, ("Trader " + std::to_string(i)).c_str(), hub);
    sector(hub).fighters = 500;
    sector(hub).fig_owner = owner_rogue;
    type("41\r0\r");
    cmd_attack();
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "<40> Trader 39 (Raider)\n<41> the 500 sector fighters\nAttack which? 41\n")) << seen;
    EXPECT_FALSE(has(seen, "Trader 40")) << seen;
    EXPECT_TRUE(has(seen, "There are 500 hostile fighters here.")) << seen;
    EXPECT_EQ(sector(hub).fighters, 500);
}

TEST_F(Attack, a_failed_attack_wears_down_shields_then_fighters) {
    player_rec& a = hunter();
    player_rec& t = trader(1, "Target", hub);
    t.shields = 30;
    t.fighters = 100;
    scripted_draws draws{90};
    const int32_t strength = 50 * 90 / 100;  // 45 against 130
    // Taken before the attack, so that events() returns only what this attack posts.
    const int32_t seq = db.hdr.evt_seq;
    // Y is taken as a single key without Enter; the number of fighters needs one.
    type("Y50\r");
    cmd_attack();
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "Attack Target? Yes\nTarget, in the Merchant Cruiser, has 100 fighters.\n"
                          "How many fighters do you wish to use (0-100) [100]? 50\n"))
        << seen;
    // Shields absorb the strength first: 45 less 30 leaves 15 to come off the fighters, so 85
    // remain. The attacker loses all 50 he committed, not just the 45 of strength.
    const int32_t left = 100 - (strength - 30);
    EXPECT_EQ(t.shields, 0);
    EXPECT_EQ(t.fighters, left);
    EXPECT_EQ(a.fighters, 50);
    EXPECT_EQ(a.turns, 99);
    EXPECT_EQ(a.alignment, -10);
    EXPECT_TRUE(has(seen, "Your attack fails.  You lost 50 fighters; Target has " + std::to_string(left) + " left.\n"
                          "For that your alignment went down by 10 points."))
        << seen;
    EXPECT_EQ(events(evt_personal, 2, seq), std::vector<std::string>{"Hunter attacked you in sector 12!  You have " +
                                                                     std::to_string(left) + " fighters left."});
}

// A strength of 0 does not beat a defence of 0: the target has neither fighters nor shields and
// still keeps its ship.
TEST_F(Attack, a_single_fighter_of_a_taurean_mule_always_fails) {
    player_rec& a = hunter(1);
    a.ship_type = 15;  // offensive odds 0.5: strength 1 x 5 / 10 = 0
    trader(1, "Target", hub);
    type("Y\r");
    cmd_attack();
    EXPECT_TRUE(has(screen(), "Your attack fails.  You lost 1 fighters; Target has 0 left."));
    EXPECT_EQ(db.players[1].ship_type, 1);
    EXPECT_EQ(a.fighters, 0);
}

TEST_F(Attack, an_overwhelmed_target_escapes_one_time_in_five_unless_interdicted) {
    struct row {
        bool escapes;      // the escape draw
        bool interdictor;  // a friendly level 6 citadel holds the target
    };
    for (row r : {row{true, false}, row{false, false}, row{true, true}}) {
        SCOPED_TRACE(std::to_string(r.escapes) + std::to_string(r.interdictor));
        player_rec& a = hunter(10);
        player_rec& t = trader(1, "Target", hub);
        t.credits = 1000;
        // The owner is the only thing that differs between the rows: 1 is the attacker's number,
        // slot 0 plus one, and 0 is nobody. The level 6 citadel and its interdictor are there each
        // time, but hold the target only when the planet is the attacker's.
        planet_rec& p = planet(1, hub, r.interdictor ? 1 : 0);
        p.citadel = 6;
        p.interdictor = 1;
        // Strength at 100%, then the escape draw (below 20 escapes) and, for one
        // who gets away, the lane he takes.
        const int32_t slot = 2;
        // 19 is the highest draw that escapes and 20 the lowest that stays. Slot 2 is the hub's
        // third lane, to sector 16, as SetUp lays 13 and 14 first.
        scripted_draws draws{100, r.escapes ? 19 : 20, slot};
        const int32_t seq = db.hdr.evt_seq;
        type("Y\r");
        cmd_attack();
        const std::string seen = screen();
        if (r.escapes && !r.interdictor) {
            const int32_t to = sector(hub).warps[slot];
            EXPECT_EQ(t.sector, to);
            EXPECT_EQ(t.prev_sector, hub);
            EXPECT_EQ(t.ship_type, 1);
            EXPECT_EQ(a.fighters, 10);
            EXPECT_EQ(a.turns, 99);
            EXPECT_TRUE(has(seen, "Target sees you coming and warps out of the sector!")) << seen;
            EXPECT_EQ(events(evt_personal, 2, seq),
                      std::vector<std::string>{"Hunter attacked you in sector 12 - you warped out to sector " +
                                               std::to_string(to) + "!"});
        } else {
            EXPECT_EQ(t.ship_type, 0);
            EXPECT_EQ(a.kills, 1);
            // Half of the target's 1,000 credits is salvaged.
            EXPECT_EQ(a.credits, 500);
            EXPECT_EQ(a.fighters, 10);  // nothing to break: no loss
            EXPECT_TRUE(has(seen, "You destroy Target's defences, losing 0 fighters.\n")) << seen;
            EXPECT_TRUE(has(seen, "You salvage 500 credits from the wreckage.")) << seen;
        }
    }
}

// Shields count in full towards the 160 of defence but only by half in the attacker's loss.
TEST_F(Attack, victory_over_a_defended_trader_costs_what_broke_the_defence) {
    player_rec& a = hunter(1000);
    player_rec& t = trader(1, "Target", hub);
    t.fighters = 100;
    t.shields = 60;
    // 850..1,150 is more than three times 160: the target stays on the escape draw 20.
    scripted_draws draws{100, 20};
    type("Y\r");
    cmd_attack();
    // (100 x 10 / 10 + 60 / 2) x 10 / 10 = 130 lost of the 1,000.
    EXPECT_EQ(a.fighters, 870);
    EXPECT_EQ(t.ship_type, 0);
    EXPECT_TRUE(has(screen(), "You destroy Target's defences, losing 130 fighters."));
}

TEST_F(Attack, a_target_that_left_during_the_question_costs_no_turn) {
    player_rec& a = hunter();
    player_rec& t = trader(1, "Target", hub);
    // No answer to the fighters question is typed yet, so the command has to wait there, and the
    // idle hook gets its turn.
    type("Y");
    // While the attacker thinks about his fighters, another node moves the target.
    static combat_game* self;
    // The hook's lambda captures nothing, so it reaches the fixture through this static pointer.
    self = this;
    t_idle_hook = [] {
        // The move is made under the lock and marked dirty, as another node would do it; an
        // unmarked edit might not outlast the next read of the tables.
        db_lock();
        db.players[1].sector = combat_game::east;
        db_dirty_pl(1);
        db_unlock();
        // Enter goes in only after the move, so the answer arrives when the target is already in
        // sector 13. The hook then clears itself and runs just once.
        self->type("\r");
        t_idle_hook = nullptr;
    };
    cmd_attack();
    EXPECT_TRUE(has(screen(), "Your target has gone."));
    EXPECT_EQ(a.turns, 100);
    EXPECT_EQ(a.fighters, 100);
    EXPECT_EQ(t.sector, east);
}

TEST_F(Attack, destroying_a_ferrengi_pays_and_sets_the_others_hunting) {
    player_rec& a = hunter(100);
    a.alignment = 0;
    npc_rec& n = npc(0, npc_ferrengi, "Grosk of the Ferrengi", hub);
    n.shields = 10;
    n.credits = 5000;
    n.experience = 1000;
    npc(1, npc_ferrengi, "Brak of the Ferrengi", 20);
    npc(2, npc_alien, "Zed the Trader", 20);
    npc(3, npc_ferrengi, "Quark of the Ferrengi", 20);
    // Strength at 100%, then one draw for each other Ferrengi: 1 takes up the grudge.
    const bool grudge1 = true, grudge3 = false;
    // Unlike a trader, the Ferrengi gets no escape draw, though 100 is more than three times 10.
    // The 1 goes to slot 1 and the 0 to slot 3; the alien in slot 2 uses none.
    scripted_draws draws{100, 1, 0};
    type("Y\r");
    cmd_attack();
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "Grosk of the Ferrengi explodes!  You lost 5 fighters and salvage 5,000 credits.")) << seen;
    EXPECT_FALSE(n.in_use);
    // The loss is half of the 10 shields, as there were no fighters to break.
    EXPECT_EQ(a.fighters, 95);
    EXPECT_EQ(a.credits, 5000);
    EXPECT_EQ(a.alignment, 1000 / 100 + 20);
    EXPECT_EQ(a.experience, 1000 / 20 + 20);
    EXPECT_EQ(db.npcs[1].grudge, grudge1 ? 1 : 0);
    EXPECT_EQ(db.npcs[2].grudge, 0);
    EXPECT_EQ(db.npcs[3].grudge, grudge3 ? 1 : 0);
    EXPECT_EQ(news().back(), "Hunter destroyed the Ferrengi Grosk of the Ferrengi.");
}

TEST_F(Attack, destroying_a_peaceful_alien_costs_alignment_and_a_failure_leaves_a_grudge) {
    player_rec& a = hunter(100);
    npc_rec& n = npc(0, npc_alien, "Zed the Trader", hub);
    n.alignment = 400;
    type("Y\r");
    cmd_attack();
    // A flat 30 plus a twentieth of the alien's own alignment: 30 + 20 = 50 points down.
    EXPECT_EQ(a.alignment, -30 - 400 / 20);
    EXPECT_EQ(news().back(), "Hunter destroyed the alien Zed the Trader.");

    // This lays slot 0 again, so the first fight's losses do not carry over.
    player_rec& b = hunter(100);
    npc_rec& m = npc(1, npc_alien, "Strong the Trader", hub);
    m.fighters = 1000;
    m.shields = 50;
    type("Y\r");
    cmd_attack();
    EXPECT_TRUE(has(screen(), "Your attack fails.  You lost 100 fighters."));
    EXPECT_TRUE(m.in_use);
    EXPECT_EQ(m.grudge, 1);
    EXPECT_EQ(m.shields, 0);
    EXPECT_EQ(b.fighters, 0);
    // No draw is scripted, so only the direction is checked. At 85 to 115 percent, 100 fighters
    // always get through the 50 shields and take 35 to 65 fighters.
    EXPECT_LT(m.fighters, 1000);
}

TEST_F(Attack, sector_fighters_fall_to_an_attack_and_a_photon_leaves_them_defenceless) {
    player_rec& a = hunter(100);
    trader(1, "Owner", east);
    sector(hub).fighters = 1000;
    sector(hub).fig_owner = 2;
    sector(hub).toll_credits = 400;
    // 100 fighters against 1,000: lost, and the group is thinner by the strength.
    scripted_draws draws{110};
    // 110 of strength leaves 890 of the 1,000 fighters.
    const int32_t strength = 100 * 110 / 100;
    type("\r");
    EXPECT_EQ(attack_sector_figs(hub), 0);
    EXPECT_EQ(sector(hub).fighters, 1000 - strength);
    EXPECT_EQ(a.fighters, 0);
    EXPECT_TRUE(has(screen(), "Your fighters are destroyed.  " + std::to_string(1000 - strength) +
                                  " hostile fighters remain."));

    // Disrupted: the defence counts as nothing and costs nothing.
    a.fighters = 10;
    sector(hub).photon_until = plat_now() + 60;
    // Kept because the attack sets the count to 0, while the reward and the message depend on it:
    // 890 / 100 + 1 = 9 experience.
    const int32_t had = sector(hub).fighters;
    const int32_t seq = db.hdr.evt_seq;
    type("\r");
    EXPECT_EQ(attack_sector_figs(hub), 1);
    EXPECT_EQ(a.fighters, 10);
    EXPECT_EQ(sector(hub).fighters, 0);
    EXPECT_EQ(sector(hub).fig_owner, 0);
    EXPECT_EQ(sector(hub).toll_credits, 0);
    EXPECT_EQ(a.experience, had / 100 + 1);
    EXPECT_TRUE(has(screen(), "You destroy all " + std::string(commas(had)) + " fighters, losing 0 of your own."));
    // Event target 2 is the fighters' owner, the trader in slot 1, who is told although he is in
    // another sector.
    EXPECT_EQ(events(evt_personal, 2, seq), std::vector<std::string>{"Hunter destroyed your fighters in sector 12!"});
}

TEST_F(Attack, committing_no_fighters_ends_quietly) {
    player_rec& a = hunter(100);
    sector(hub).fighters = 10;
    sector(hub).fig_owner = owner_rogue;
    type("0\r");
    // The result is 0 both for a lost attack and for one not made; 1 means the fighters are gone.
    EXPECT_EQ(attack_sector_figs(hub), 0);
    EXPECT_EQ(a.fighters, 100);
    EXPECT_EQ(sector(hub).fighters, 10);
    // Asking for more than aboard commits what is aboard.
    type("999999999\r");
    EXPECT_EQ(attack_sector_figs(hub), 1);
    // The answer is cut to the 100 aboard, and breaking 10 fighters costs 10.
    EXPECT_EQ(a.fighters, 90);
}

}  // namespace
