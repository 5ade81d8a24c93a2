// Planets played in one process on a small hand-laid game: Genesis, Terra, the
// invasion, the planet and citadel menus, and a world lost under a landed trader.
#include <cstring>

#include "combat/combat_fixture.h"
#include "support/seams.h"
#include "nav/nav.h"
#include "planets/planets.h"

namespace {

// The tests queue keys with type, call a command or menu directly and then read screen(), which
// gives what was drawn since it was last read. Everything runs in one process, so a planet_rec or
// player_rec reference taken before the call shows the result after it.
class Planets : public combat_game {
protected:
    static constexpr int pilot = 0;
    static constexpr int rival = 1;

    // Lays the pilot's record afresh in the given sector with 100 fighters. The reference is to
    // the live record, so a test can go on changing fields before it runs a command.
    player_rec& me_in(int32_t sector) {
        player_rec& p = trader(pilot, "Pilot", sector);
        p.fighters = 100;
        p.experience = 1100;  // no new rank in the few points a test earns
        return p;
    }
    // Finds a ship by its name, so that a test doesn't depend on the order of the table. An
    // unknown name is recorded as a failure and gives type 0, and the test runs on.
    static int ship_named(const char* name) {
        for (int t = 0; t < nships; t++)
            if (strcmp(ships[t].name, name) == 0) return t;
        ADD_FAILURE() << name;
        return 0;
    }
    // Waits for the prompt to be drawn once, lets change play another node, then
    // types keys for the trader.
    static void meanwhile(void (*change)(), const char* keys) {
        // The hook's lambda captures nothing, so what it needs is kept in statics. There is one
        // set of them, so only one change can be pending at a time.
        static void (*pending)();
        static const char* typed;
        static Planets* self;
        pending = change;
        typed = keys;
        self = current;
        t_idle_hook = [] {
            // The hook removes itself first, so the change happens once. The keys are typed only
            // after the lock is released, which means the menu drew its prompt from the old state
            // and receives the answer in the new one.
            t_idle_hook = nullptr;
            db_lock();
            pending();
            db_unlock();
            self->type(typed);
        };
    }
    // meanwhile is static but has to call type on a fixture object, so SetUp stores the running
    // test here.
    static Planets* current;
    void SetUp() override {
        combat_game::SetUp();
        current = this;
    }
};
Planets* Planets::current = nullptr;

// Walks through the refusals in turn: no torpedo, FedSpace, a full sector, a full table. Each of
// the first three comes before any question, so no keys are queued for it.
TEST_F(Planets, genesis_refusals_keep_the_torpedo) {
    player_rec& p = me_in(hub);
    cmd_genesis();
    EXPECT_EQ(screen(), "You don't have any Genesis Torpedoes.\n");

    p.genesis = 1;
    p.sector = 5;
    cmd_genesis();
    EXPECT_EQ(screen(), "The Federation forbids planet creation in FedSpace.\n");

    // Five worlds in the sector: refused before the question.
    p.sector = hub;
    for (int i = 1; i <= 5; i++) planet(i, hub, 0);
    cmd_genesis();
    EXPECT_EQ(screen(), "This sector cannot support another planet.\n");

    // Room in the sector but none in the table: the torpedo is kept.
    for (int i = 1; i < db.hdr.max_planets; i++) planet(i, east, 0);
    // The table is found full only after the launch is confirmed and the name typed, so both
    // answers must be queued.
    type("YNova\r");
    cmd_genesis();
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "planet coalesces.\nWhat do you want to name it? Nova\n"
                          "The universe has no room for another planet (MaxPlanets).\n"))
        << seen;
    EXPECT_EQ(p.genesis, 1);
}

TEST_F(Planets, genesis_makes_a_world_in_the_first_free_slot) {
    player_rec& p = me_in(hub);
    p.genesis = 2;
    // Slot 1 is taken here and slot 0 is Terra's, so the new planet has to appear in slot 2.
    planet(1, east, 0);
    planet(0, 1, 0).no_production = 1;  // Terra's slot is never reused
    save();
    type("Y  \r");  // a blank name is no name
    cmd_genesis();
    const planet_rec& w = db.planets[2];
    ASSERT_TRUE(w.in_use);
    const std::string seen = screen();
    // The kind is drawn at random, so the expected text is built from the kind found in the
    // record.
    EXPECT_TRUE(has(seen, std::string("A new ") + ptypes[w.ptype].name + " planet coalesces.")) << seen;
    EXPECT_TRUE(has(seen, "and you receive 25 experience points.")) << seen;
    EXPECT_STREQ(w.name, "Nameless");
    EXPECT_EQ(w.sector, hub);
    EXPECT_EQ(w.creator, pilot + 1);
    EXPECT_EQ(w.owner, pilot + 1);
    EXPECT_EQ(w.mil_reaction, 50);
    EXPECT_EQ(w.qc_sector, 10);
    EXPECT_EQ(w.qc_atmos, 20);
    EXPECT_EQ(w.citadel + w.fighters + w.colonists[0] + w.stock[0], 0);
    EXPECT_EQ(p.genesis, 1);
    // The fixture's 1,100 plus the 25 for the new planet.
    EXPECT_EQ(p.experience, 1125);
    EXPECT_EQ(news().back(), "Pilot created the planet Nameless in sector 12.");
}

TEST_F(Planets, terra_offers_colonists_for_the_free_holds) {
    player_rec& p = me_in(1);
    planet(0, 1, 0).no_production = 1;
    str_ncpy(db.planets[0].name, "Terra", sizeof db.planets[0].name);
    // Enter takes the offered number, which is the room in the ship's 20 empty holds.
    type("\r");
    cmd_land();
    EXPECT_EQ(screen(), "\nYou land on Terra.  The spaceport is packed with hopeful colonists.\n"
                        "How many colonists (1000s) do you want to take aboard? [20] \n"
                        "20 thousand colonists file aboard.\n");
    EXPECT_EQ(p.colonists, 20);
    // With the holds full the second landing asks nothing, so no further keys are needed.
    cmd_land();
    EXPECT_TRUE(has(screen(), "Your holds are full - you have no room for colonists.\n"));
}

// The cannon fires before the battle and thins out the attackers, so the battle is reckoned with
// what is left of them. The figures below follow that order.
TEST_F(Planets, the_atmospheric_cannon_fires_then_the_defences_fall) {
    player_rec& p = me_in(hub);
    // The BattleShip is looked up by name for its odds of 1.6, on which the losses below depend.
    p.ship_type = ship_named("BattleShip");
    p.shields = 500;
    p.fighters = 5000;
    player_rec& owner = trader(rival, "Owner", east);
    owner.alignment = 100;
    owner.online = 1;
    // A current heartbeat along with the online flag makes the owner count as present, so the
    // notice goes out as an event and not as mail.
    owner.heartbeat = static_cast<int32_t>(plat_now());
    planet_rec& w = planet(1, hub, rival + 1);
    w.citadel = 3;
    // The cannon burns 20 percent of the Fuel Ore: 2,000 x 20 / 100 = 400, and each unit does two
    // points of damage.
    w.qc_atmos = 20;
    w.stock[0] = 2000;
    w.fighters = 1000;
    save();
    // Taken before the landing, so that only events raised by it are counted.
    const int32_t since = db.hdr.evt_seq;
    type("\rQ");  // all fighters in, then leave the planet at once
    cmd_land();
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "Planetary defences engage you!\nHow many fighters do you send in? [5,000] \n"
                          "The Quasar Cannon fires into the atmosphere!\n"))
        << seen;
    // 2 x 400 = 800: 500 shields and 300 fighters.
    EXPECT_EQ(w.stock[0], 1600);
    EXPECT_EQ(p.shields, 0);
    // 4,700 fighters at odds 1.6 always beat 1,200 (level 3: 1,000 x 1.2); losing 1,200 x 10 / 16 = 750.
    EXPECT_TRUE(has(seen, "The planet's defences are destroyed!  You lost 750 fighters.\n"
                          "and you receive 34 experience points.\n"
                          "For that your alignment went down by 25 points.\n"))
        << seen;
    EXPECT_EQ(p.fighters, 5000 - 300 - 750);
    EXPECT_EQ(w.fighters, 0);
    EXPECT_TRUE(has(seen, "Landing on Bastion...")) << seen;
    EXPECT_EQ(events(evt_personal, rival + 1, since),
              std::vector<std::string>{"Pilot has overrun the defences of your planet Bastion!"});
    EXPECT_EQ(w.owner, rival + 1);  // beaten, not taken
}

// A weak attack on a strong planet. The sector's photon disruption keeps the cannon from firing,
// so the losses come from the battle alone.
TEST_F(Planets, beaten_back_in_a_disrupted_sector_with_the_cannon_silent) {
    player_rec& p = me_in(hub);
    p.planet_scanner = 1;
    trader(rival, "Owner", east);
    planet_rec& w = planet(1, hub, rival + 1);
    w.citadel = 5;
    // At 100 percent the cannon would burn all of the 5,000 Fuel Ore, so an untouched stock
    // afterwards proves that it never fired.
    w.qc_atmos = 100;
    w.stock[0] = 5000;
    w.fighters = 1000;
    w.shields = 50;
    // The disruption lasts until ten minutes from now, well past the end of the test.
    sector(hub).photon_until = static_cast<int32_t>(plat_now() + 600);
    // The scanner adds a question before the battle. The first Enter accepts its Yes, and 40 is
    // the number of fighters sent.
    type("\r40\r");
    scripted_draws draw{100};  // 40 fighters at odds 1.0 strike with 40
    cmd_land();
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "Planet scan: 1,000 fighters, citadel level 5, shields 50.\nContinue the landing? Yes\n"))
        << seen;
    EXPECT_FALSE(has(seen, "Quasar")) << seen;
    EXPECT_TRUE(has(seen, "Your fighters are beaten back.  You lost 40 fighters.\n")) << seen;
    EXPECT_FALSE(has(seen, "Landing on")) << seen;
    EXPECT_EQ(p.fighters, 60);
    EXPECT_EQ(w.stock[0], 5000);
    // The 40 that were sent are all lost and take 40 defenders with them: 1,000 - 40 = 960.
    EXPECT_EQ(w.fighters, 960);
    // The scripted draw was used up, so the battle did ask for its random number.
    EXPECT_EQ(draw.left(), 0);
    EXPECT_EQ(w.shields, 50);
}

TEST_F(Planets, the_planet_menu_moves_goods_settlers_and_workers) {
    player_rec& p = me_in(hub);
    p.holds = 30;
    p.colonists = 25;  // five holds free
    planet_rec& w = planet(1, hub, 0);
    w.stock[1] = 10;
    w.stock[2] = 10;
    w.colonists[0] = 7;
    // The keys in order: A loads what fits, S L 1 and 25 set all the colonists down on Fuel Ore, P
    // 1 1 moves workers from ore to ore, P 1 2 and Enter move them to Organics, and Q leaves.
    type("A" "SL125\r" "P11" "P12\r" "Q");
    cmd_land();
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "Planet command (?=help) [D] ? A\nLoaded 5 Equipment.\n")) << seen;
    // Equipment is loaded first, and its 10 units already exceed the five free holds, so no
    // Organics come aboard.
    EXPECT_EQ(p.cargo[2], 5);
    EXPECT_EQ(p.cargo[1], 0);
    EXPECT_EQ(w.stock[2], 5);
    // 25 settlers claim the unowned world and earn 25 / 10 + 1 experience.
    EXPECT_EQ(p.colonists, 0);
    EXPECT_EQ(w.owner, pilot + 1);
    // 25 / 10 is 2 in whole numbers, and one more makes 3 on top of the fixture's 1,100.
    EXPECT_EQ(p.experience, 1103);
    // From ore to ore changes nothing; then the whole ore force moves to organics.
    EXPECT_TRUE(has(seen, "Move workers TO (1) Fuel Ore, (2) Organics, (3) Equipment? 2\nHow many (1000s)? [32] "))
        << seen;
    EXPECT_EQ(w.colonists[0], 0);
    // The 7 workers already there and the 25 new settlers make 32, and Enter moved them all.
    EXPECT_EQ(w.colonists[1], 32);
    EXPECT_TRUE(has(seen, "You blast off from the planet.\n")) << seen;
}

TEST_F(Planets, a_citadel_is_started_and_its_guests_rest_overnight) {
    player_rec& p = me_in(hub);
    planet_rec& w = planet(1, hub, pilot + 1);
    w.ptype = 3;  // Desert Wasteland: 240 colonists, 400 / 240 / 480
    w.colonists[0] = 240;
    w.stock[0] = 400;
    w.stock[1] = 240;
    w.stock[2] = 480;
    // The first C offers the construction and Y accepts it. The second C finds the work already
    // begun and reports the days left.
    type("C" "Y" "C" "Q");
    cmd_land();
    std::string seen = screen();
    EXPECT_TRUE(has(seen, "There is no Citadel on this planet.\n\nRequirements for a level 1 Citadel on this world:\n"
                          "  Colonists 240 (have 240)  Fuel Ore 400 (have 400)\n"
                          "  Organics  240 (have 240)  Equipment 480 (have 480)\n"
                          "  Construction time: 4 days\nBegin construction? Yes\n"
                          "and you receive 10 experience points.\nConstruction crews swarm over the site.\n"))
        << seen;
    EXPECT_TRUE(has(seen, "A level 1 Citadel is under construction (4 days left).\n")) << seen;
    EXPECT_EQ(w.stock[0] + w.stock[1] + w.stock[2], 0);
    EXPECT_EQ(w.colonists[0], 240);  // the colonists are not used up

    // Finished by the fourth night; then the trader rests in it.
    for (int night = 0; night < 4; night++) {
        // planet_daily changes planet records, so the test holds the lock around it as the game's
        // other writers do.
        db_lock();
        planet_daily();
        db_unlock();
    }
    EXPECT_EQ(w.citadel, 1);
    // The value is the slot plus one, so 2 means a guest in the citadel of planet 1.
    trader(rival, "Guest", hub).citadel_rest = 2;
    // C enters the citadel, D shows the guest register and R goes to rest.
    type("C" "D" "R");
    EXPECT_EQ(planet_menu(1), 1);
    seen = screen();
    EXPECT_TRUE(has(seen, "Citadel of Bastion (level 1)  Treasury 0 credits\n")) << seen;
    EXPECT_TRUE(has(seen, "Guest register:\n  Guest                   Merchant Cruiser     0 ftrs 0 shields 20 holds\n"))
        << seen;
    EXPECT_TRUE(has(seen, "You settle into the citadel's guest quarters for the night.\n")) << seen;
    EXPECT_EQ(p.citadel_rest, 2);
    // Resting sets the flag that ends the session, and the menus return without waiting for a Q.
    EXPECT_EQ(quitting, 1);
}

TEST_F(Planets, waking_finds_the_citadel_or_drifts_in_space) {
    player_rec& p = me_in(hub);
    planet_rec& w = planet(1, hub, pilot + 1);
    w.citadel = 1;
    p.citadel_rest = 2;
    // One Q leaves the citadel and the other the planet.
    type("QQ");
    cmd_land();
    std::string seen = screen();
    EXPECT_TRUE(has(seen, "\nYou wake in the citadel of Bastion.\n\nCitadel of Bastion (level 1)")) << seen;
    EXPECT_TRUE(has(seen, "You blast off from the planet.\n")) << seen;
    EXPECT_EQ(p.citadel_rest, 0);

    p.citadel_rest = 2;
    // The trader's mark still points to planet 1, but the planet is no longer in his sector. He
    // gets a message in place of a menu, so no keys are queued, and the mark is cleared here too.
    w.sector = east;  // moved away overnight
    cmd_land();
    EXPECT_EQ(screen(), "You find yourself drifting in space - the citadel is gone!\n");
    EXPECT_EQ(p.citadel_rest, 0);
}

TEST_F(Planets, citadel_drive_and_shield_generator) {
    player_rec& p = me_in(hub);
    p.shields = 25;
    planet_rec& w = planet(1, hub, pilot + 1);
    w.citadel = 5;
    w.stock[0] = 1000;
    // The drive accepts only a sector that holds the trader's own fighters, and a single one is
    // enough.
    sector(far_end).fighters = 1;
    sector(far_end).fig_owner = pilot + 1;
    // 12 -> 16 -> 17: three sectors, two warps, 800 Fuel Ore.
    type("G25\r" "P17\rY" "Q");
    EXPECT_EQ(citadel_menu(1), 0);
    const std::string seen = screen();
    // Ten ship shields make one planet shield. Of the 25 offered, 20 become 2 for the planet and
    // the odd 5 stay with the ship.
    EXPECT_EQ(p.shields, 5);
    EXPECT_EQ(w.shields, 2);
    EXPECT_TRUE(has(seen, "The jump needs 800 Fuel Ore from the planet's stores (it has 1,000).\n"
                          "Engage the planetary drive? Yes\nThe whole world lurches through hyperspace!\n"))
        << seen;
    EXPECT_EQ(w.sector, far_end);
    EXPECT_EQ(w.stock[0], 200);
    // The trader is carried along with the planet. His previous sector is set to the new one as
    // well, and the destination counts as explored.
    EXPECT_EQ(p.sector, far_end);
    EXPECT_EQ(p.prev_sector, far_end);
    EXPECT_TRUE(expl_get(pilot, far_end));
}

TEST_F(Planets, a_world_destroyed_under_a_landed_trader_sends_him_back_to_his_ship) {
    me_in(hub);
    planet(1, hub, 0);
    // The slot is emptied after the menu has drawn its prompt. The A that follows must be checked
    // against the record as it is now, not as it was when the prompt appeared.
    meanwhile([] { db.planets[1] = planet_rec{}; }, "A");
    EXPECT_EQ(planet_menu(1), 1);
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "\nThe planet is gone - you find yourself back aboard your ship.\n")) << seen;
    EXPECT_FALSE(has(seen, "Loaded")) << seen;
}

TEST_F(Planets, a_world_taken_by_a_hostile_owner_sends_the_landed_trader_back) {
    player_rec& p = me_in(hub);
    p.citadel_rest = 0;
    trader(rival, "Raider", hub);
    planet_rec& w = planet(1, hub, pilot + 1);
    // These 50 units are what the A key would load if the menu still obeyed it. They should all be
    // there afterwards, with none in the ship's holds.
    w.stock[0] = 50;
    // The planet still exists but now belongs to a rival, which takes a different path through the
    // menu from a lost planet and gives a different message.
    meanwhile([] { db.planets[1].owner = rival + 1; }, "A");
    EXPECT_EQ(planet_menu(1), 0);
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "\nThe planet has been taken from you - you return to your ship.\n")) << seen;
    EXPECT_EQ(p.cargo[0], 0);
    EXPECT_EQ(w.stock[0], 50);
}

TEST_F(Planets, a_member_whose_corporation_is_gone_claims_nothing_for_it) {
    // Another node drops him while he chooses, or his corporation's record is
    // found freed: either way no planet goes to a corporation he is not in.
    void (*const meanwhile_changes[])() = {
        [] { db_dirty_pl(pilot), db.players[pilot].corp = 0; },
        [] { db_dirty_co(1), db.corps[1].in_use = 0; },
    };
    // Each round lays the trader, the corporation and the planet afresh, because the change made
    // in the round before would otherwise still be in force.
    for (auto change : meanwhile_changes) {
        me_in(hub).corp = 1;
        corp(1, "Star Traders");
        planet_rec& w = planet(1, hub, 0);
        type("O");
        // The O queued earlier brings up the claim question while he is still a member. The change
        // comes as that question waits, and only then does C choose the corporation.
        meanwhile(change, "CQ");
        planet_menu(1);
        const std::string seen = screen();
        EXPECT_TRUE(has(seen, "Claim it as (P)ersonal or (C)orporate? C\nYou're not in a corporation.\n")) << seen;
        EXPECT_EQ(w.owner, owner_nobody);
    }
}

// Without colonists nobody can bungle the detonation, so no random draw needs to be scripted.
TEST_F(Planets, destroying_a_world_without_colonists_always_works) {
    player_rec& p = me_in(hub);
    p.atomic_dets = 1;
    planet(1, hub, 0);
    trader(rival, "Guest", hub).citadel_rest = 2;
    type("ZY");
    EXPECT_EQ(planet_menu(1), 1);
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "Bastion is torn apart in a blinding flash!\n"
                          "For that your alignment went down by 20 points.\n"
                          "and you receive 100 experience points.\n"))
        << seen;
    EXPECT_FALSE(db.planets[1].in_use);
    // The guest's mark is cleared along with the planet. Otherwise it would point to an empty
    // slot, or to whatever planet is made there later.
    EXPECT_EQ(db.players[rival].citadel_rest, 0);
    EXPECT_EQ(p.atomic_dets, 0);
    EXPECT_EQ(news().back(), "Pilot destroyed the planet Bastion in sector 12!");
}

TEST_F(Planets, damaged_records_are_skipped_and_names_shown_harmlessly) {
    me_in(hub);
    planet(1, hub, 0).ptype = 9;          // no such class
    planet(2, hub, 5000);                 // no such trader slot
    planet_rec& w = planet(3, hub, 0);
    // The name carries a terminal sequence that would clear the screen. The escape character
    // should be shown as a question mark, and the rest stays as it is.
    str_ncpy(w.name, "Evil|12\x1b[2J", sizeof w.name);
    EXPECT_FALSE(planet_sound(1));
    EXPECT_FALSE(planet_sound(2));
    type("D" "Q");
    cmd_land();  // the one sound planet is taken without a list
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "Landing on Evil|12?[2J...")) << seen;
    EXPECT_FALSE(has(seen, "\x1b")) << seen;
    // Nor does the sector screen of any other trader obey the name.
    me = rival;
    trader(rival, "Passer", hub);
    show_sector(hub);
    EXPECT_TRUE(has(screen(), "(M) Evil|12?[2J")) << seen;
}

}  // namespace

namespace {

TEST_F(Planets, claiming_a_hostile_world_turns_out_the_guests_of_the_old_owner) {
    player_rec& p = me_in(hub);
    p.corp = 1;
    corp(1, "Pioneers");
    trader(rival, "Rival", east);
    // The fourth argument makes him a member of corporation 1, and the 2 places him in the citadel
    // of planet 1.
    trader(2, "Friend", hub, 1).citadel_rest = 2;  // a fellow member stays
    trader(3, "Enemy", hub).citadel_rest = 2;      // the old owner's guest goes
    planet_rec& w = planet(1, hub, rival + 1);
    w.citadel = 1;
    w.fighters = 10;
    // O P is refused while hostile fighters remain. M T and Enter take all ten aboard, and then O
    // C claims the planet for the corporation.
    type("OP" "MT\r" "OC" "Q");
    planet_menu(1);
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "Claim it as (P)ersonal or (C)orporate? P\nThe planet's fighters won't let you.\n")) << seen;
    // Once its fighters are aboard the ship, the world is the corporation's.
    EXPECT_TRUE(has(seen, "The planet has 10 fighters; you have 100.\n(T)ake or (L)eave fighters? T\nHow many? [10] "))
        << seen;
    EXPECT_TRUE(has(seen, "Claim it as (P)ersonal or (C)orporate? C\nOwnership registered.\n")) << seen;
    // A corporation's planets are owned by owner_corp_base plus its number, which keeps them apart
    // from a trader's slot plus one.
    EXPECT_EQ(w.owner, owner_corp_base + 1);
    EXPECT_EQ(p.fighters, 110);
    EXPECT_EQ(db.players[2].citadel_rest, 2);
    EXPECT_EQ(db.players[3].citadel_rest, 0);
    EXPECT_EQ(news().back(), "Pilot captured the planet Bastion in sector 12.");

    // The same claim by a trader without a corporation must leave the unowned planet as it is.
    p.corp = 0;
    w.owner = 0;
    type("OC" "Q");
    planet_menu(1);
    EXPECT_TRUE(has(screen(), "You're not in a corporation.\n"));
    EXPECT_EQ(w.owner, 0);
}

TEST_F(Planets, amounts_beyond_what_fits_are_capped_or_refused) {
    player_rec& p = me_in(hub);
    p.credits = 100;
    planet_rec& w = planet(1, hub, pilot + 1);
    w.citadel = 1;
    w.fighters = 5000;
    // The treasury is five short of the largest value it can hold, so a deposit of 100 would
    // overflow it.
    w.treasury = INT32_MAX - 5;
    w.stock[0] = 50;
    // The ship's room for fighters caps the offer; a larger number is asked again.
    type("MT" "9999\r" "\r");
    type("T1L\r");      // nothing aboard to leave: nothing moves
    type("T1T60\r\r");  // more than the planet holds: the offer of 20 free holds stands
    type("Q");
    planet_menu(1);
    std::string seen = screen();
    EXPECT_TRUE(has(seen, "How many? [2,400] 9999\nPlease enter a value from 0 to 2,400: \n")) << seen;
    // The ship had 100 fighters and room for 2,400 more. The planet keeps 5,000 - 2,400 = 2,600.
    EXPECT_EQ(p.fighters, 2500);
    EXPECT_EQ(w.fighters, 2600);
    EXPECT_EQ(p.cargo[0], 20);
    EXPECT_EQ(w.stock[0], 30);

    // The treasury never wraps: a deposit that would overflow it is refused.
    type("TD\r" "TW3\r" "Q");
    citadel_menu(1);
    seen = screen();
    EXPECT_TRUE(has(seen, "Deposit how much? [100] \nThe treasury can't hold that much.\n")) << seen;
    EXPECT_EQ(p.credits, 103);
    EXPECT_EQ(w.treasury, INT32_MAX - 8);
}

}  // namespace

namespace {

TEST_F(Planets, colonists_who_bungle_the_detonation_cost_the_ship_not_the_world) {
    player_rec& p = me_in(hub);
    p.atomic_dets = 2;
    trader(rival, "Owner", east);
    planet_rec& w = planet(1, hub, rival + 1);  // hostile, but without fighters: no invasion
    w.colonists[1] = 5000;
    // Scripting the draw forces the rare outcome. Since 24 is the highest value that still
    // bungles, it also tests the edge of the range.
    scripted_draws draw{24};  // the last of the 25 in 100 that bungle
    type("ZY");
    cmd_land();
    const std::string seen = screen();
    EXPECT_FALSE(has(seen, "Planetary defences")) << seen;
    EXPECT_TRUE(has(seen, "The colonists bungle the disarming - and the detonator goes off in your hands!\n")) << seen;
    EXPECT_EQ(p.ship_type, 0);  // back in an Escape Pod
    // The planet and its colonists come through unharmed, and only the ship is lost.
    EXPECT_TRUE(w.in_use);
    EXPECT_EQ(w.colonists[1], 5000);
}

}  // namespace

namespace {

// A trader who is offline finds the notice in his mail. For a corporation's planet neither mail
// nor an event is made.
TEST_F(Planets, the_overrun_notice_waits_as_mail_and_a_corporation_gets_none) {
    player_rec& p = me_in(hub);
    p.fighters = 1000;
    trader(rival, "Owner", east);  // not online
    planet(1, hub, rival + 1).fighters = 10;
    corp(2, "Holders");
    planet(2, east, owner_corp_base + 2).fighters = 10;
    // Taken before both raids, so the check at the end covers the two of them together.
    const int32_t since = db.hdr.evt_seq;
    type("\r" "Q");
    cmd_land();
    EXPECT_TRUE(has(screen(), "The planet's defences are destroyed!"));
    mail_rec got[4];
    ASSERT_EQ(mail_read_all(rival, got, 4), 1);
    EXPECT_STREQ(got[0].text, "Pilot has overrun the defences of your planet Bastion!");
    EXPECT_TRUE(events(evt_personal, rival + 1, since).empty());

    p.sector = east;
    type("\r" "Q");
    cmd_land();
    EXPECT_TRUE(has(screen(), "The planet's defences are destroyed!"));
    // The sequence hasn't moved since the start, so neither raid raised an event of any kind.
    EXPECT_EQ(db.hdr.evt_seq, since);
    // Reading leaves the mail in place, so the first notice is counted again. A 2 here would mean
    // that the second raid had also written to the rival.
    EXPECT_EQ(mail_read_all(rival, got, 4), 1);
}

}  // namespace
