// Damage to ships and what follows a destruction: rewards, bounty, salvage, the
// Escape Pod, death until tomorrow, news, notices and the Corbomite blast.
#include <functional>

#include "combat/combat.h"
#include "combat/combat_fixture.h"

namespace {

// Gives the local date one day from now as a single number: 9 March 2031 becomes 2031 * 10000 + 3
// * 100 + 9 = 20310309. Adding the 86400 seconds before the conversion leaves month and year ends
// to the calendar code. It is the form in which dead_until_day is kept.
int32_t tomorrow() {
    int y = 0, m = 0, d = 0;
    plat_localtime(plat_now() + 86400, &y, &m, &d, nullptr, nullptr, nullptr);
    return y * 10000 + m * 100 + d;
}

// Adds nothing to the shared fixture; it only gives these tests their own suite name.
class Damage : public combat_game {};

// Damage eats the shields first, then the fighters, and the ship is lost only when something is
// left after both. With 30 shields and 50 fighters, 70 points take the 30, then 40 fighters, and
// 10 remain. Exactly 50 points against 50 fighters still leaves a ship; 51 do not.
TEST_F(Damage, shields_then_fighters_take_the_damage) {
    struct row {
        const char* name;
        int32_t shields, fighters, amount;
        int32_t want_shields, want_fighters;
        int want_destroyed;
        const char* said;      // piece the victim reads
        const char* not_said;  // piece he must not read
    };
    // The last row works near the top of int32_t: 2147483647 - 2000000000 leaves 147483647 points
    // for a ship without fighters, so it is lost. Sums that wrapped around would give another
    // outcome.
    const row rows[] = {
        {"shields_equal_to_the_damage", 100, 7, 100, 0, 7, 0, "Your shields absorb 100 points of damage.", "collapse"},
        {"shields_collapse_into_the_fighters", 30, 50, 70, 0, 10, 0, "Your shields collapse!\nYou lose 40 fighters.",
         "destroyed"},
        {"fighters_fall_to_exactly_zero", 0, 50, 50, 0, 0, 0, "You lose 50 fighters.", "collapse"},
        {"one_point_more_destroys", 0, 50, 51, 0, 0, 1, "Your ship has been destroyed by a test", "You lose"},
        {"nothing_for_no_damage", 5, 5, 0, 5, 5, 0, "", "shields"},
        {"nothing_for_negative_damage", 5, 5, -40, 5, 5, 0, "", "shields"},
        {"big_numbers_do_not_overflow", 2000000000, 0, 2147483647, 0, 0, 1, "Your shields collapse!", "You lose"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        player_rec& v = trader(0, "Victim", hub);
        v.shields = r.shields;
        v.fighters = r.fighters;
        db_lock();
        // Attacker -1 means that no trader did it, so only the cause named in the text appears.
        const int destroyed = damage_player(0, r.amount, "a test", -1);
        db_unlock();
        // Reading the screen also empties it, so the text is kept here for both checks below.
        const std::string seen = screen();
        EXPECT_EQ(destroyed, r.want_destroyed);
        // The wanted shields and fighters count only for a ship that survives. A lost ship is
        // replaced by another one, so its row is checked by ship type 0, the Escape Pod.
        if (!r.want_destroyed) {
            EXPECT_EQ(db.players[0].shields, r.want_shields);
            EXPECT_EQ(db.players[0].fighters, r.want_fighters);
        } else {
            EXPECT_EQ(db.players[0].ship_type, 0);
        }
        EXPECT_TRUE(has(seen, r.said)) << seen;
        EXPECT_FALSE(has(seen, r.not_said)) << seen;
    }
}

// The first hit takes all 10 fighters and stops exactly at zero, which is not yet a loss; one more
// point then destroys the ship. Only that second hit may mention the detonators.
TEST_F(Damage, detonators_go_critical_only_when_the_ship_is_lost) {
    player_rec& v = trader(0, "Victim", hub);
    v.atomic_dets = 2;
    v.fighters = 10;
    db_lock();
    damage_player(0, 10, "a test", -1);
    // This read also clears the screen, so the check after the second hit cannot be met by older
    // text.
    EXPECT_FALSE(has(screen(), "Detonators"));
    EXPECT_EQ(damage_player(0, 1, "a test", -1), 1);
    db_unlock();
    EXPECT_TRUE(has(screen(), "Your Atomic Detonators go critical!"));
    // The detonators themselves add nothing: the pod got away.
    EXPECT_EQ(db.players[0].ship_type, 0);
    // Losing a proper ship leads to a pod, not to death.
    EXPECT_FALSE(db.players[0].dead);
}

// One destruction case: the two traders as they stand, then what must hold.
struct destruction_case {
    const char* name;
    int victim;    // 0 is the current trader, 1 a trader on another node
    int attacker;  // index or -1
    // Runs before the lock is taken, on two traders just set up in the hub. The victim comes first
    // whatever his index.
    std::function<void(player_rec& victim, player_rec& attacker)> setup;
    // Gets the live records after the destruction, and what trader 0 saw. When the attacker is -1
    // the second record is a bystander, useful for checking that he gained nothing.
    std::function<void(const player_rec& victim, const player_rec& attacker, const std::string& seen)> check;
};

// Each case calls destroy_player_ship directly, so shields and fighters play no part in whether
// the victim is lost. The loop at the end builds both traders, lets the case adjust them, destroys
// the victim, and then checks the records, the screen and the personal event.
TEST_F(Damage, destruction_cases) {
    const destruction_case cases[] = {
        {"ship_falls_back_to_a_pod_on_a_neighbour_and_loses_what_it_carried", 0, -1,
         [](player_rec& v, player_rec&) {
             // These values fall in two groups: what goes down with the ship, and what belongs to
             // the trader and stays, namely bank, experience, alignment, psychic probe and cloak.
             v.credits = 5000;
             v.bank = 777;
             v.experience = 300;
             v.alignment = -20;
             v.cargo[1] = 5;
             v.colonists = 3;
             v.armids = 4;
             v.photons = 1;
             v.genesis = 2;
             v.lr_scanner = 2;
             v.twarp_type = 1;
             v.limpet_owner = 3;
             v.psychic_probe = 1;
             v.cloaked = 1;
         },
         [](const player_rec& v, const player_rec&, const std::string& seen) {
             EXPECT_EQ(v.ship_type, 0);
             EXPECT_EQ(v.holds, 2);
             EXPECT_STREQ(v.ship_name, "Escape Pod");
             // The pod may land in any sector next to the hub, so all three are accepted; the
             // message checked below must name the one really chosen.
             EXPECT_TRUE(v.sector == east || v.sector == west || v.sector == beyond) << v.sector;
             EXPECT_EQ(v.prev_sector, hub);
             EXPECT_EQ(v.times_blown_up, 1);
             EXPECT_EQ(v.credits, 0);
             EXPECT_EQ(v.cargo[1] + v.colonists + v.armids + v.photons + v.genesis, 0);
             EXPECT_EQ(v.lr_scanner + v.twarp_type + v.limpet_owner, 0);
             EXPECT_EQ(v.bank, 777);
             EXPECT_EQ(v.experience, 300);
             EXPECT_EQ(v.alignment, -20);
             EXPECT_EQ(v.psychic_probe, 1);
             EXPECT_EQ(v.cloaked, 1);
             EXPECT_FALSE(v.dead);
             EXPECT_TRUE(has(seen, "*** Your ship has been destroyed by the cause! ***"));
             EXPECT_TRUE(has(seen, "You escape in your Escape Pod to sector " + std::to_string(v.sector) + "."));
         }},
        {"pod_in_a_sector_without_lanes_stays_there", 0, -1,
         [](player_rec& v, player_rec&) { v.sector = island; },
         [](const player_rec& v, const player_rec&, const std::string& seen) {
             EXPECT_EQ(v.ship_type, 0);
             // With no lane to leave by, the pod remains where the ship was lost, and the message
             // still names that sector.
             EXPECT_EQ(v.sector, island);
             EXPECT_TRUE(has(seen, "to sector 15."));
         }},
        {"destroyed_pod_means_death_until_tomorrow_and_a_refit_at_sol", 0, -1,
         [](player_rec& v, player_rec&) {
             // A victim already in a pod has nothing smaller to fall back to, so this destruction
             // kills him.
             v.ship_type = 0;
             v.holds = 2;
             str_ncpy(v.ship_name, "Escape Pod", sizeof v.ship_name);
             v.credits = 50;
             v.turns = 40;
             v.citadel_rest = 2;
         },
         [](const player_rec& v, const player_rec&, const std::string& seen) {
             EXPECT_TRUE(v.dead);
             EXPECT_EQ(v.dead_until_day, tomorrow());
             // The refit is done at the moment of death, not at the next login: the dead trader's
             // record already holds a new ship in sector 1. Only the ship's name is left as it
             // was.
             EXPECT_EQ(v.ship_type, 1);
             EXPECT_EQ(v.holds, 20);     // the header's start_holds
             EXPECT_EQ(v.fighters, 20);  // start_fighters
             EXPECT_EQ(v.credits, 0);
             EXPECT_EQ(v.turns, 0);
             EXPECT_EQ(v.sector, 1);
             EXPECT_EQ(v.prev_sector, 1);
             EXPECT_EQ(v.citadel_rest, 0);
             EXPECT_STREQ(v.ship_name, "Escape Pod");
             // The victim is the trader at this keyboard, so his death also ends the session.
             EXPECT_EQ(quitting, 1);
             EXPECT_TRUE(has(seen, "Your escape pod is destroyed.  You drift into darkness...\n"
                                   "Your spirit will need until tomorrow to find its way back to Sol."));
         }},
        {"one_credit_victim_gives_nothing_and_no_salvage_line", 1, 0,
         [](player_rec& v, player_rec& a) {
             // Half of 1 credit rounds down to 0, so nothing is paid and no salvage line is
             // printed. The kill counts all the same.
             v.credits = 1;
             a.credits = 100;
         },
         [](const player_rec& v, const player_rec& a, const std::string& seen) {
             EXPECT_EQ(a.credits, 100);
             EXPECT_EQ(a.kills, 1);
             EXPECT_EQ(v.credits, 0);
             EXPECT_FALSE(has(seen, "salvage")) << seen;
         }},
        {"attacker_takes_half_the_credits_and_the_bounty", 1, 0,
         [](player_rec& v, player_rec& a) {
             v.credits = 5001;
             v.bounty = 12000;
             a.credits = 100;
         },
         [](const player_rec& v, const player_rec& a, const std::string& seen) {
             // Half of 5001 rounds down to 2500; with the bounty and his own 100 credits the
             // attacker ends at 14,600.
             EXPECT_EQ(a.credits, 100 + 2500 + 12000);
             EXPECT_EQ(v.bounty, 0);
             EXPECT_TRUE(has(seen, "The Federation paid you a reward of 12,000 credits for Victim.\n")) << seen;
             EXPECT_TRUE(has(seen, "You salvage 2,500 credits from the wreckage.")) << seen;
             mail_rec m[4];
             // The reward is reported twice, on the screen and as one letter marked as coming from
             // the system.
             ASSERT_EQ(mail_read_all(0, m, 4), 1);
             EXPECT_STREQ(m[0].from, "Federal Space Police");
             EXPECT_EQ(m[0].from_system, 1);
             EXPECT_STREQ(m[0].text, "The Federation paid you a reward of 12,000 credits for Victim.");
         }},
        {"bounty_stays_when_no_trader_did_it", 1, -1,
         [](player_rec& v, player_rec& a) {
             v.bounty = 12000;
             a.credits = 100;
         },
         [](const player_rec& v, const player_rec& a, const std::string&) {
             // Without a trader to pay, the bounty stays on the victim's head.
             EXPECT_EQ(v.bounty, 12000);
             EXPECT_EQ(a.credits, 100);
             EXPECT_EQ(a.kills, 0);
             EXPECT_EQ(mail_count_unread(0), 0);
         }},
        {"killing_the_good_costs_alignment", 1, 0,
         [](player_rec& v, player_rec& a) {
             v.alignment = 250;
             v.experience = 400;  // rank level 9
             a.alignment = 100;
             a.experience = 1000;
         },
         [](const player_rec&, const player_rec& a, const std::string& seen) {
             EXPECT_EQ(a.alignment, 100 - 75);
             // The victim's experience gives 400 / 20 = 20, his rank level 10 * 9 = 90, and the
             // kill itself 10: 1000 becomes 1120.
             EXPECT_EQ(a.experience, 1000 + 400 / 20 + 10 * 9 + 10);
             EXPECT_TRUE(has(seen, "For that your alignment went down by 75 points.")) << seen;
         }},
        {"killing_the_evil_earns_alignment", 1, 0,
         [](player_rec& v, player_rec& a) {
             v.alignment = -250;
             a.alignment = 0;
         },
         [](const player_rec&, const player_rec& a, const std::string&) { EXPECT_EQ(a.alignment, 50); }},
        {"corbomite_three_deals_ninety_to_the_attacker", 1, 0,
         [](player_rec& v, player_rec& a) {
             v.corbomite = 3;
             a.shields = 100;
         },
         [](const player_rec& v, const player_rec& a, const std::string& seen) {
             // Level 3 deals 90 points, which pass through the attacker's shields like other
             // damage: 100 - 90 = 10. The device is used up.
             EXPECT_EQ(a.shields, 10);
             EXPECT_EQ(v.corbomite, 0);
             EXPECT_TRUE(has(seen, "The wreck's Corbomite device detonates!\nYour shields absorb 90 points")) << seen;
         }},
        {"an_attacker_lost_to_corbomite_earns_nobody_anything", 1, 0,
         [](player_rec& v, player_rec& a) {
             v.corbomite = 3;
             v.kills = 0;
             // One fighter short of the 90 points of the blast, so the attacker loses his ship
             // too.
             a.fighters = 89;
             a.credits = 1000;
             a.bounty = 500;
         },
         [](const player_rec& v, const player_rec& a, const std::string& seen) {
             EXPECT_EQ(a.ship_type, 0);
             EXPECT_EQ(a.times_blown_up, 1);
             // The blast counts as nobody's kill: the attacker's bounty is not paid out, and the
             // first victim gets neither a kill nor salvage.
             EXPECT_EQ(a.bounty, 500);
             EXPECT_EQ(v.kills, 0);
             EXPECT_EQ(v.credits, 0);
             EXPECT_TRUE(has(seen, "Your ship has been destroyed by a Corbomite blast!")) << seen;
         }},
    };
    for (const destruction_case& c : cases) {
        SCOPED_TRACE(c.name);
        player_rec& p0 = trader(0, "Hunter", hub);
        player_rec& p1 = trader(1, "Victim", hub);
        // The names follow the roles, not the indexes, so the expected texts can always say Victim
        // and Hunter.
        if (c.victim == 0) str_ncpy(p0.alias, "Victim", sizeof p0.alias);
        if (c.victim == 0) str_ncpy(p1.alias, "Hunter", sizeof p1.alias);
        // The pod case sets this global, and it must not leak into the cases after it.
        quitting = 0;
        // A bounty letter from an earlier case must not count as unread in a later one that
        // expects no mail.
        mail_mark_read(0);
        mail_mark_read(1);
        player_rec& v = db.players[c.victim];
        player_rec& a = db.players[c.victim == 0 ? 1 : 0];
        c.setup(v, a);
        db_lock();
        // Taken before the destruction, so that only the events it causes are looked at.
        const int32_t seq = db.hdr.evt_seq;
        destroy_player_ship(c.victim, c.attacker, c.attacker >= 0 ? "Hunter" : "the cause");
        db_unlock();
        c.check(v, a, screen());
        // A victim on another node hears of it through a personal event.
        const auto notes = events(evt_personal, c.victim + 1, seq);
        // The trader at this keyboard has read of his loss on the screen and gets no event. Anyone
        // else gets exactly one, addressed by index plus one.
        if (c.victim != me) {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0], std::string("Your ship was destroyed by ") + (c.attacker >= 0 ? "Hunter" : "the cause") +
                                    "!");
        } else {
            EXPECT_TRUE(notes.empty());
        }
    }
}

TEST_F(Damage, the_news_tells_of_the_ship_and_of_the_death) {
    player_rec& v = trader(1, "Victim", hub);
    v.fighters = 5;
    db_lock();
    damage_player(1, 100, "space debris", -1);
    // The first hit has already left the victim in a pod, where a single point is enough to kill.
    // That is why the second line says killed and speaks of no ship.
    damage_player(1, 1, "Armid mines", -1);
    db_unlock();
    const auto lines = news();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Victim's ship was destroyed by space debris.");
    EXPECT_EQ(lines[1], "Victim was killed by Armid mines.");
}

TEST_F(Damage, a_destruction_outside_a_lock_is_written_in_one_hold) {
    // A caller that forgot the lock still gets a whole destruction written back.
    trader(0, "Hunter", hub);
    player_rec& v = trader(1, "Victim", hub);
    v.credits = 400;
    // Puts the starting state in the files, since the checks below read from there.
    save();
    ASSERT_FALSE(db.locked);
    destroy_player_ship(1, 0, "Hunter");
    // The function must take the lock for itself and give it back.
    EXPECT_FALSE(db.locked);
    // Reopening makes the checks read what was written, not what was left in memory.
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_EQ(db.players[1].ship_type, 0);
    EXPECT_EQ(db.players[0].kills, 1);
    // Half of the victim's 400 credits, so both traders' records reached the files.
    EXPECT_EQ(db.players[0].credits, 200);
}

}  // namespace
