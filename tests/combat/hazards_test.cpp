// What meets a ship arriving in a sector, with the draws that decide it stated by
// each test: debris, mines, Limpets, cannons, fighters, tolls and retreats.
#include <functional>

#include "combat/combat.h"
#include "combat/combat_fixture.h"

namespace {

// Shared setting for the arrival tests. Each test places the current trader with arrive(), fills
// in the sector's hazards by hand, scripts the draws and queues the keys where the outcome depends
// on them, then calls enter_sector_hazards() and checks its result, the records and the screen
// text. A result of 0 means the trader is still there and may go on; 1 means the arrival ended
// otherwise: he was thrown back, lost his ship or was no longer in the sector.
class Hazards : public combat_game {
protected:
    static constexpr int miner = 1;  // trader index of the owner of the defences
    // Owner fields hold the trader index plus one, which leaves 0 free to mean that nobody owns
    // the defences. The current trader, index 0, therefore has code 1.
    static constexpr int32_t miner_code = miner + 1;

    void SetUp() override {
        combat_game::SetUp();
        trader(miner, "Miner", east);
    }
    // The current trader, just arrived in sector from sector from.
    player_rec& arrive(int32_t in, int32_t from, int32_t shields = 10000, int32_t fighters = 0) {
        // The reference stays tied to the game's own record, so a test can set more fields before
        // the call and read the outcome from the same p afterwards.
        player_rec& p = trader(0, "Victim", in);
        p.prev_sector = from;
        p.shields = shields;
        p.fighters = fighters;
        return p;
    }
};

TEST_F(Hazards, debris_strikes_eleven_times_in_a_hundred_for_sixty_to_two_forty) {
    // A hazard of 30 strikes on draws 0..10 of rnd(100), for 30 x 2..8 points.
    const struct {
        // The first number decides the strike, the second multiplies the hazard: draw 5 strikes a
        // hazard of 30, and 30 x 5 takes 150 points.
        int32_t draw, times;
        int32_t damage;  // 0: no strike, and no second draw
    } rows[] = {{0, 2, 60}, {10, 8, 240}, {5, 5, 150}, {11, 0, 0}, {99, 0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.draw);
        scripted_draws draws{r.draw, r.times};
        player_rec& p = arrive(hub, east);
        sector(hub).navhaz = 30;
        EXPECT_EQ(enter_sector_hazards(hub, east), 0);
        EXPECT_EQ(p.shields, 10000 - r.damage);
        EXPECT_EQ(has(screen(), "You plough through a field of debris!"), r.damage > 0);
        // A draw of 11 or more must end the matter at once, so the multiplier stays unused in the
        // script and one draw is left.
        EXPECT_EQ(draws.left(), r.damage > 0 ? 0 : 1);
    }
}

TEST_F(Hazards, one_armid_mine_goes_off_on_half_the_arrivals_and_empties_the_field) {
    // One mine times 5..30 is always below 100, so a coin (rnd(2)) decides.
    const struct {
        // The strength is drawn first, then the coin. One mine at 30 per cent gives 30 / 100,
        // which rounds down to no mine at all, so coin 1 sets it off and coin 0 does not.
        int32_t strength, coin;
        bool hit;
    } rows[] = {{5, 1, true}, {30, 0, false}, {17, 1, true}, {17, 0, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.strength) + " " + std::to_string(r.coin));
        scripted_draws draws{r.strength, r.coin};
        player_rec& p = arrive(hub, east);
        // Laid afresh for each row, because a hit in the row before has emptied the field and
        // cleared its owner.
        sector(hub).armids = 1;
        sector(hub).armid_owner = miner_code;
        // Taken before the arrival, so that the notice check below counts just this row's events
        // and not those of an earlier hit.
        const int32_t seq = db.hdr.evt_seq;
        EXPECT_EQ(enter_sector_hazards(hub, east), 0);
        EXPECT_EQ(draws.left(), 0);
        const std::string seen = screen();
        if (r.hit) {
            EXPECT_EQ(p.shields, 10000 - 50);
            EXPECT_EQ(sector(hub).armids, 0);
            // The owner goes with the last Armid mine. The last Limpet behaves differently, as the
            // Limpet test shows.
            EXPECT_EQ(sector(hub).armid_owner, 0);
            EXPECT_TRUE(has(seen, "1 Armid mine detonates against your hull!")) << seen;
            EXPECT_EQ(events(evt_personal, miner_code, seq), std::vector<std::string>{"Victim hit your mines in sector 12."});
        } else {
            EXPECT_EQ(p.shields, 10000);
            EXPECT_EQ(sector(hub).armids, 1);
            EXPECT_EQ(sector(hub).armid_owner, miner_code);
            EXPECT_FALSE(has(seen, "Armid")) << seen;
        }
    }
}

TEST_F(Hazards, forty_armid_mines_set_off_two_to_twelve) {
    // 40 mines times 5..30 per cent: from 2 to 12 go off, no coin needed.
    const struct {
        int32_t strength, n;
    } rows[] = {{5, 2}, {30, 12}, {17, 6}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.strength);
        // A single draw is scripted, since the share comes to at least one mine and no coin
        // follows. A strength of 17 gives 40 x 17 / 100 = 6.8, rounded down to 6 mines and 300
        // points.
        scripted_draws draws{r.strength};
        player_rec& p = arrive(hub, east);
        sector(hub).armids = 40;
        sector(hub).armid_owner = miner_code;
        enter_sector_hazards(hub, east);
        EXPECT_EQ(draws.left(), 0);
        EXPECT_EQ(p.shields, 10000 - 50 * r.n);
        EXPECT_EQ(sector(hub).armids, 40 - r.n);
        // The owner must stay on record while mines remain in the field.
        EXPECT_EQ(sector(hub).armid_owner, miner_code);
        const std::string seen = screen();
        EXPECT_TRUE(has(seen, std::to_string(r.n) + " Armid mines detonate against your hull!")) << seen;
    }
}

TEST_F(Hazards, own_and_corporate_mines_stay_quiet) {
    player_rec& p = arrive(hub, east);
    p.corp = 2;
    db.players[miner].corp = 2;
    sector(hub).armids = 40;
    sector(hub).armid_owner = miner_code;  // a corporation mate's
    sector(west).armids = 40;
    // A field can also belong to a corporation as a whole, coded as owner_corp_base plus its
    // number. The field in hub instead names a single trader, so there the owner's own record has
    // to be looked up for his corporation.
    sector(west).armid_owner = owner_corp_base + 2;
    EXPECT_EQ(enter_sector_hazards(hub, east), 0);
    // The move is made by hand, because enter_sector_hazards() ends early for a trader whose
    // record places him in another sector. Without this line the mines in west would not be tried
    // at all.
    p.sector = west;
    EXPECT_EQ(enter_sector_hazards(west, hub), 0);
    EXPECT_EQ(p.shields, 10000);
    EXPECT_EQ(sector(hub).armids + sector(west).armids, 80);
}

TEST_F(Hazards, a_limpet_attaches_on_35_in_100_and_never_a_second_one) {
    for (int32_t draw : {0, 99}) {
        SCOPED_TRACE(draw);
        const bool sticks = draw <= 34;
        scripted_draws draws{draw};
        // The ship has to start each pass without a Limpet: the pass with 99 expects owner 0
        // although the pass before it attached one.
        player_rec& p = arrive(hub, east);
        sector(hub).limpets = 3;
        sector(hub).limpet_owner = miner_code;
        enter_sector_hazards(hub, east);
        EXPECT_EQ(p.limpet_owner, sticks ? miner_code : 0);
        EXPECT_EQ(sector(hub).limpets, sticks ? 2 : 3);
        EXPECT_EQ(has(screen(), "Something clanks against your hull..."), sticks);
    }
    // The edge: draw 34 still sticks, 35 does not.
    for (int32_t draw : {34, 35}) {
        scripted_draws draws{draw};
        player_rec& p = arrive(hub, east);
        // Just the count is renewed. The owner is still miner_code from the loop above, since that
        // field was not emptied.
        sector(hub).limpets = 3;
        enter_sector_hazards(hub, east);
        EXPECT_EQ(p.limpet_owner, draw == 34 ? miner_code : 0) << draw;
    }

    // Already carrying one: the field is left alone, and not even a draw is made.
    {
        scripted_draws draws{0};
        player_rec& p = arrive(hub, east);
        p.limpet_owner = 7;
        sector(hub).limpets = 3;
        enter_sector_hazards(hub, east);
        EXPECT_EQ(p.limpet_owner, 7);
        EXPECT_EQ(sector(hub).limpets, 3);
        // The scripted 0 would have made a Limpet stick, so finding it unused proves that the
        // ship's own Limpet is checked before the draw.
        EXPECT_EQ(draws.left(), 1);
    }
    // The last Limpet leaves the field's owner behind.
    scripted_draws sticks{0};
    arrive(hub, east);
    sector(hub).limpets = 1;
    enter_sector_hazards(hub, east);
    EXPECT_EQ(sector(hub).limpets, 0);
    EXPECT_EQ(sector(hub).limpet_owner, miner_code);
}

TEST_F(Hazards, quasar_cannons_of_hostile_planets_fire_in_turn) {
    // 1,000 Fuel Ore at 10 percent: a 100-point shot, 900 left.
    player_rec& p = arrive(hub, east, 500);
    planet_rec& a = planet(1, hub, miner_code);
    a.citadel = 3;
    // The percentage sets both the shot and the fuel it burns: 1,000 x 10 / 100 = 100 points off
    // the shields and 100 Fuel Ore off the stock.
    a.qc_sector = 10;
    a.stock[0] = 1000;
    planet_rec& weak = planet(2, hub, miner_code);  // 9 Fuel Ore at 10 percent: nothing to fire
    // 9 x 10 / 100 rounds down to 0, so this cannon neither fires nor uses up its ore.
    weak.citadel = 3;
    weak.qc_sector = 10;
    weak.stock[0] = 9;
    planet_rec& own = planet(3, hub, 1);  // the trader's own world
    own.citadel = 6;
    // At 100 percent this cannon would fire 5,000 points, far beyond the 500 shields, so a mistake
    // about ownership could not go unnoticed.
    own.qc_sector = 100;
    own.stock[0] = 5000;
    EXPECT_EQ(enter_sector_hazards(hub, east), 0);
    EXPECT_EQ(p.shields, 400);
    EXPECT_EQ(a.stock[0], 900);
    EXPECT_EQ(weak.stock[0], 9);
    EXPECT_EQ(own.stock[0], 5000);
    EXPECT_TRUE(has(screen(), "The Quasar Cannon on Bastion fires on you!\nYour shields absorb 100 points of damage."));

    // Two big cannons: the first destroys the ship and the second keeps its fuel.
    arrive(hub, east, 0, 500);
    a.stock[0] = 1000;
    a.qc_sector = 100;
    weak.stock[0] = 1000;
    weak.qc_sector = 100;
    EXPECT_EQ(enter_sector_hazards(hub, east), 1);
    EXPECT_EQ(db.players[0].ship_type, 0);
    EXPECT_EQ(a.stock[0], 0);
    // Firing has to stop once the ship is lost, or the second planet would burn its 1,000 ore on a
    // ship that is already gone.
    EXPECT_EQ(weak.stock[0], 1000);
}

TEST_F(Hazards, toll_paid_lets_the_trader_pass_and_fills_the_toll_box) {
    player_rec& p = arrive(hub, east);
    p.credits = 5000;
    sector(hub).fighters = 1000;
    sector(hub).fig_owner = miner_code;
    sector(hub).fig_mode = 2;
    const int32_t seq = db.hdr.evt_seq;
    // The key is queued before the call, because the question is asked and answered inside
    // enter_sector_hazards().
    type("P");
    EXPECT_EQ(enter_sector_hazards(hub, east), 0);
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "1,000 toll fighters (Miner) demand 3,000 credits for passage.\n"
                          "(P)ay the toll, (A)ttack or (R)etreat? P\nThe fighters let you pass.\n"))
        << seen;
    // The toll is 3 credits a fighter: 1,000 x 3 = 3,000 out of 5,000. It collects in the sector's
    // toll box and not in the owner's purse.
    EXPECT_EQ(p.credits, 2000);
    EXPECT_EQ(p.sector, hub);
    EXPECT_EQ(sector(hub).toll_credits, 3000);
    EXPECT_EQ(events(evt_personal, miner_code, seq),
              std::vector<std::string>{"Your fighters in sector 12 report Victim entering."});
}

TEST_F(Hazards, toll_unpaid_forces_a_retreat_under_fifty_points_of_fire) {
    player_rec& p = arrive(hub, east, 100);
    // One credit short of the toll of 3,000, the closest case that must still be refused.
    p.credits = 2999;
    sector(hub).fighters = 1000;
    sector(hub).fig_owner = miner_code;
    sector(hub).fig_mode = 2;
    // One key is enough: a failed payment leads straight to the retreat without asking again.
    type("P");
    EXPECT_EQ(enter_sector_hazards(hub, east), 1);
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "You can't pay!\nYour shields absorb 50 points of damage.\nYou retreat to sector 13.\n"))
        << seen;
    EXPECT_EQ(p.shields, 50);
    EXPECT_EQ(p.credits, 2999);
    EXPECT_EQ(p.sector, east);
    // The sector he was driven out of becomes his previous one, just as after an ordinary move.
    EXPECT_EQ(p.prev_sector, hub);
    EXPECT_EQ(sector(hub).toll_credits, 0);
}

TEST_F(Hazards, offensive_fighters_strike_then_turn_defensive) {
    struct row {
        // The group loses a third of the strike, rounded down: 40 / 3 = 13 leaves 87 of the 100,
        // and 51 / 3 = 17 leaves 83.
        int32_t trader_fighters, strike, left;
    };
    for (row r : {row{20, 40, 87}, row{30, 51, 83}, row{0, 51, 83}}) {
        SCOPED_TRACE(r.trader_fighters);
        player_rec& p = arrive(hub, east, 1000, r.trader_fighters);
        sector(hub).fighters = 100;
        sector(hub).fig_owner = miner_code;
        sector(hub).fig_mode = 1;
        // A trader without fighters is sent back without a question, so a key queued for him would
        // be left unread.
        if (r.trader_fighters > 0) type("R");
        EXPECT_EQ(enter_sector_hazards(hub, east), 1);
        const std::string seen = screen();
        EXPECT_TRUE(has(seen, std::to_string(r.strike) + " offensive fighters belonging to Miner attack you!")) << seen;
        EXPECT_TRUE(has(seen, "100 defensive fighters belonging to Miner block your way.")) << seen;
        EXPECT_EQ(has(seen, "You have no fighters - you must retreat!"), r.trader_fighters == 0) << seen;
        EXPECT_EQ(sector(hub).fighters, r.left);
        EXPECT_EQ(sector(hub).fig_mode, 0);
        // The strike, then the retreat's cover fire of 100 / 20.
        EXPECT_EQ(p.shields, 1000 - r.strike - 5);
        EXPECT_EQ(p.sector, east);
    }
}

TEST_F(Hazards, retreat_damage_is_a_twentieth_of_the_fighters) {
    // The division drops the remainder: 19 / 20 costs nothing and 39 / 20 costs one point.
    for (int32_t c : {19, 39}) {
        player_rec& p = arrive(hub, east, 5, 10);
        sector(hub).fighters = c;
        sector(hub).fig_owner = miner_code;
        sector(hub).fig_mode = 0;
        type("R");
        EXPECT_EQ(enter_sector_hazards(hub, east), 1);
        EXPECT_EQ(p.shields, c == 19 ? 5 : 4);
        EXPECT_EQ(p.fighters, 10);
        EXPECT_EQ(p.sector, east);
        EXPECT_TRUE(has(screen(), "(A)ttack or (R)etreat? R\n"));
    }
}

TEST_F(Hazards, a_retreat_that_would_destroy_strips_the_ship_bare_seven_times_in_ten) {
    // Draws 30..99 spare the ship, 0..29 do not; the two draws at the edge.
    for (int32_t draw : {30, 29}) {
        const bool spared = draw >= 30;
        SCOPED_TRACE(draw);
        // 400 fighters cover the retreat with 20 points; the ship has 5 fighters.
        scripted_draws draws{draw};
        // No shields and 5 fighters cannot take 20 points, so the fire would destroy the ship and
        // the draw comes into play.
        player_rec& p = arrive(hub, east, 0, 5);
        sector(hub).fighters = 400;
        sector(hub).fig_owner = miner_code;
        sector(hub).fig_mode = 0;
        type("R");
        EXPECT_EQ(enter_sector_hazards(hub, east), 1);
        if (spared) {
            EXPECT_EQ(p.ship_type, 1);
            EXPECT_EQ(p.fighters, 0);
            EXPECT_EQ(p.sector, east);
        } else {
            EXPECT_EQ(p.ship_type, 0);
            EXPECT_TRUE(has(screen(), "destroyed by fighters covering a retreat"));
        }
        // The spared branch has not read the output, so it is fetched and dropped here before the
        // next pass.
        screen();
    }
}

TEST_F(Hazards, retreat_goes_back_along_a_lane_or_the_first_warp) {
    struct row {
        int32_t arrived_in, came_from, lands_in;
    };
    // From an adjacent sector: back there. After a TransWarp from afar, or with no
    // previous sector: the sector's first lane. A sector without lanes keeps him.
    for (row r : {row{hub, west, west}, row{hub, far_end, east}, row{hub, 0, east}, row{island, hub, island}}) {
        SCOPED_TRACE(r.came_from);
        player_rec& p = arrive(r.arrived_in, r.came_from, 100, 10);
        sector(r.arrived_in).fighters = 100;
        sector(r.arrived_in).fig_owner = miner_code;
        sector(r.arrived_in).fig_mode = 0;
        type("R");
        // The result is 1 even on the island, where he has nowhere to go and stays: the way was
        // not cleared, and the cover fire still costs him 100 / 20 = 5 points.
        EXPECT_EQ(enter_sector_hazards(r.arrived_in, r.came_from), 1);
        EXPECT_EQ(p.sector, r.lands_in);
        EXPECT_EQ(p.shields, 95);
        const std::string seen = screen();
        EXPECT_EQ(has(seen, "You retreat to sector "), r.lands_in != r.arrived_in) << seen;
        sector(r.arrived_in).fighters = 0;
    }
}

TEST_F(Hazards, attacking_blockers_clears_the_way_or_forces_a_retreat) {
    // 100 fighters of the trader (strength 85..115) against 50 blockers: they go,
    // and the trader may go on.
    player_rec& p = arrive(hub, east, 100, 100);
    sector(hub).fighters = 50;
    sector(hub).fig_owner = miner_code;
    // A chooses the attack and Return accepts the number offered, which is every fighter aboard.
    // No draw is scripted, as even the weakest strike of 85 beats 50 blockers.
    type("A\r");
    EXPECT_EQ(enter_sector_hazards(hub, east), 0);
    EXPECT_EQ(sector(hub).fighters, 0);
    EXPECT_EQ(sector(hub).fig_owner, 0);
    EXPECT_EQ(p.fighters, 50);  // lost 50 x 10 / 10
    EXPECT_EQ(p.sector, hub);

    // 10 fighters against 5,000: all lost, and the trader must fall back.
    arrive(hub, east, 1000, 10);
    sector(hub).fighters = 5000;
    sector(hub).fig_owner = miner_code;
    type("A\r");
    EXPECT_EQ(enter_sector_hazards(hub, east), 1);
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "With no fighters left, you are forced to retreat.")) << seen;
    EXPECT_EQ(db.players[0].sector, east);
    // The retreat after a lost attack costs the same cover fire as a chosen one: 5,000 / 20 = 250,
    // leaving 750.
    EXPECT_EQ(db.players[0].shields, 1000 - 5000 / 20 + 0);
}

TEST_F(Hazards, a_photon_disruption_lets_the_ship_past_all_but_debris_and_aliens) {
    scripted_draws debris{0};  // draws 0..33 of a hazard of 99 strike
    player_rec& p = arrive(hub, east, 10000, 100);
    sector_rec& s = sector(hub);
    s.navhaz = 99;
    s.photon_until = plat_now() + 100;
    s.armids = 40;
    s.armid_owner = miner_code;
    s.limpets = 40;
    s.limpet_owner = miner_code;
    s.fighters = 500;
    s.fig_owner = miner_code;
    s.fig_mode = 1;
    planet_rec& gun = planet(1, hub, miner_code);
    gun.citadel = 3;
    gun.qc_sector = 50;
    gun.stock[0] = 1000;
    // No key is queued: the 500 offensive fighters must neither strike nor ask anything while the
    // disruption lasts.
    EXPECT_EQ(enter_sector_hazards(hub, east), 0);
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "You plough through a field of debris!")) << seen;
    EXPECT_FALSE(has(seen, "Armid") || has(seen, "clanks") || has(seen, "Quasar") || has(seen, "fighters belonging"))
        << seen;
    EXPECT_EQ(s.armids, 40);
    EXPECT_EQ(s.limpets, 40);
    EXPECT_EQ(gun.stock[0], 1000);
    EXPECT_EQ(p.limpet_owner, 0);
    // The multiplier is not scripted, so the exact loss is open: 99 x 2..8 gives 198 to 792
    // points.
    EXPECT_LT(p.shields, 10000);
}

TEST_F(Hazards, fedspace_protects_the_inexperienced_but_not_from_debris) {
    constexpr int32_t fed = 5;
    for (int32_t experience : {999, 1000}) {
        SCOPED_TRACE(experience);
        scripted_draws debris{0};  // draws 0..33 of a hazard of 99 strike
        // The shields outlast the worst case for the exposed trader: 792 from debris, 12 mines x
        // 50 = 600 and 5 of cover fire, 1,397 in all. He therefore survives to reach the fighters'
        // question.
        player_rec& p = arrive(fed, 1, 10000, 10);
        p.experience = experience;
        sector_rec& s = sector(fed);
        s.navhaz = 99;
        s.armids = 40;
        s.armid_owner = miner_code;
        s.fighters = 100;
        s.fig_owner = miner_code;
        s.fig_mode = 0;
        const bool exposed = experience >= 1000;
        // The protected trader meets no question, so a key is queued just for the exposed one.
        if (exposed) type("R");
        EXPECT_EQ(enter_sector_hazards(fed, 1), exposed ? 1 : 0);
        const std::string seen = screen();
        EXPECT_TRUE(has(seen, "You plough through a field of debris!")) << seen;
        EXPECT_EQ(has(seen, "Armid mines detonate"), exposed) << seen;
        EXPECT_EQ(has(seen, "block your way"), exposed) << seen;
        // How many mines go off is left to an unscripted draw, but 40 x 5 / 100 = 2 is the least,
        // which also makes the plural message above certain.
        EXPECT_EQ(s.armids < 40, exposed);
    }
}

TEST_F(Hazards, a_trader_moved_away_meanwhile_meets_nothing) {
    player_rec& p = arrive(hub, east);
    p.sector = east;  // another node moved him after the move was recorded
    sector(hub).armids = 40;
    sector(hub).armid_owner = miner_code;
    // The recorded sector has to be compared with the one passed in before any hazard is applied.
    // Otherwise the 40 mines would cost him at least 2 x 50 = 100 points in a sector he has
    // already left.
    EXPECT_EQ(enter_sector_hazards(hub, east), 1);
    EXPECT_EQ(sector(hub).armids, 40);
    EXPECT_EQ(p.shields, 10000);
}

}  // namespace
