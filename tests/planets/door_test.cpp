// A world's life through the real door: the torpedo, the landing, the settlers,
// a citadel finished by the nightly maintenance, a night in its quarters, and the
// planetary drive; and a second node overrunning its defences while the owner,
// online, reads the notice at his prompt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/db.h"
#include "rules/rules.h"
#include "support/door_game.h"
#include "term/term.h"

namespace {

// Each test registers Settler first and Raider second, so they land in player slots 0 and 1. Owner
// fields such as fig_owner and a planet's owner hold the slot plus one, which leaves 0 for nobody.
constexpr int settler_idx = 0;
constexpr int raider_idx = 1;

// Two neighbouring sectors out of FedSpace with no planet in either: the world's
// birthplace and the drive's destination.
struct birthplace {
    // A home of 0 also means that nothing has been found yet, which the search loop relies on.
    int32_t home = 0, next = 0;
};

// Looks for a sector outside FedSpace without planets that has a lane to another such sector. The
// first match wins, so the same universe gives the same pair each time.
birthplace find_birthplace(const door_game& g) {
    birthplace b;
    g.read([&] {
        int list[4];
        auto open_space = [&](int32_t s) {
            return !in_fedspace(s) && sector_planets(s, list, 4) == 0;
        };
        // The condition on b.home ends this loop after a match, since the break below leaves only
        // the loop over the lanes.
        for (int32_t s = 11; s <= db.hdr.num_sectors && !b.home; s++) {
            if (!open_space(s)) continue;
            // Unused warp slots hold 0 and are passed over. Only the lane from s to w is looked
            // at, which is the direction the planet will travel.
            for (int32_t w : db.sectors[s].warps)
                if (w > 0 && open_space(w)) {
                    b = birthplace{s, w};
                    break;
                }
        }
    });
    // The ASSERT macros can't be used in a function that returns a value, so a failed search is
    // recorded here and the caller goes on with sectors 0 and 0.
    EXPECT_NE(b.home, 0) << "no two empty neighbouring sectors outside FedSpace";
    return b;
}

// The slot of the planet named name, or -1.
int planet_named(const door_game& g, const char* name) {
    // The loop doesn't stop at a match, so if two planets shared the name the higher slot would be
    // returned.
    int found = -1;
    g.read([&] {
        for (int i = 0; i < db.hdr.max_planets; i++)
            if (db.planets[i].in_use && strcmp(db.planets[i].name, name) == 0) found = i;
    });
    return found;
}

// The record is copied inside the read, so the caller gets a snapshot. Later play doesn't show in
// it, and the tests have to call this again after each step they want to check.
planet_rec planet_at(const door_game& g, int idx) {
    planet_rec w{};
    g.read([&] { w = db.planets[idx]; });
    return w;
}

// A snapshot of the player's record, taken in the same way as planet_at takes the planet's.
player_rec trader_at(const door_game& g, int idx) {
    player_rec p{};
    g.read([&] { p = db.players[idx]; });
    return p;
}

// One planet is followed through five sessions at the door. Records are edited only between
// sessions, to skip the slow parts, and each prompt is awaited before the next keys are typed, so
// that a failure shows the screen where the dialogue went astray.
TEST(PlanetDoor, torpedo_settlers_citadel_a_night_in_it_and_the_planetary_drive) {
    door_game g;
    {
        door_caller c;
        door_register(c, g, "Settler", 1);
        door_quit(c);
    }
    const birthplace b = find_birthplace(g);
    // Puts the settler where the planet is to be made, with one torpedo and 20 thousand colonists
    // aboard. Each record changed here is also marked dirty by its own call.
    g.edit([&] {
        player_rec& p = db.players[settler_idx];
        p.sector = p.prev_sector = b.home;
        p.genesis = 1;
        p.colonists = 20;
        db_dirty_pl(settler_idx);
        // The drive homes on the settler's own fighters.
        db.sectors[b.next].fighters = 1;
        db.sectors[b.next].fig_owner = settler_idx + 1;
        db_dirty_sec(b.next);
    });

    door_caller c;
    door_start(c, g, "Settler", 1);
    door_to_prompt(c);
    door_type(c, "U");
    ASSERT_TRUE(door_see(c, "Do you want to launch a Genesis Torpedo here? ")) << c.screen();
    door_type(c, "Y");
    // The planet's kind is drawn at random: a long name breaks the line before "coalesces."
    ASSERT_TRUE(door_see(c, "coalesces.\nWhat do you want to name it? ")) << c.screen();
    door_type(c, "Haven\r");
    ASSERT_TRUE(door_see(c, "and you receive 25 experience points.")) << c.screen();
    ASSERT_TRUE(door_see(c, "(?=Help)? ")) << c.screen();
    // Landing, and the twenty thousand settlers go to work on Fuel Ore.
    door_type(c, "L");
    ASSERT_TRUE(door_see(c, "Landing on Haven...\n\nPlanet #")) << c.screen();
    ASSERT_TRUE(door_see(c, "Planet command (?=help) [D] ? ")) << c.screen();
    // S is for the settlers, L leaves them on the planet and 1 picks Fuel Ore. The offered amount
    // is the 20 aboard, so a bare Enter sets them all down.
    door_type(c, "SL1");
    ASSERT_TRUE(door_see(c, "How many (1000s)? [20] ")) << c.screen();
    door_type(c, "\r");
    ASSERT_TRUE(door_see(c, "Planet command (?=help) [D] ? ")) << c.screen();
    door_type(c, "Q");
    ASSERT_TRUE(door_see(c, "You blast off from the planet.\n")) << c.screen();
    ASSERT_TRUE(door_see(c, "(?=Help)? ")) << c.screen();
    door_quit(c);

    const int haven = planet_named(g, "Haven");
    // This stops the test before a missing planet's -1 is used as an index. It also rules out slot
    // 0, which belongs to Terra.
    ASSERT_GE(haven, 1);
    planet_rec w = planet_at(g, haven);
    EXPECT_EQ(w.sector, b.home);
    EXPECT_EQ(w.owner, settler_idx + 1);
    // Colonists are counted in thousands, so the twenty thousand settlers appear as 20.
    EXPECT_EQ(w.colonists[0], 20);
    EXPECT_EQ(trader_at(g, settler_idx).genesis, 0);

    // Months of work later: an Earth type world with what a first level needs.
    g.edit([&] {
        planet_rec& r = db.planets[haven];
        // The requirements depend on the planet's kind and the torpedo drew that at random, so the
        // kind is fixed along with the amounts. Stock 0 is Fuel Ore, 1 is Organics and 2 is
        // Equipment.
        r.ptype = 0;
        r.colonists[0] = 300;
        r.stock[0] = 500;
        r.stock[1] = 300;
        r.stock[2] = 600;
        db_dirty_pn(haven);
    });
    door_start(c, g, "Settler", 1);
    door_to_prompt(c);
    door_type(c, "L");
    ASSERT_TRUE(door_see(c, "Planet command (?=help) [D] ? ")) << c.screen();
    door_type(c, "C");
    ASSERT_TRUE(door_see(c, "There is no Citadel on this planet.\n")) << c.screen();
    ASSERT_TRUE(door_see(c, "  Construction time: 4 days\nBegin construction? ")) << c.screen();
    door_type(c, "Y");
    ASSERT_TRUE(door_see(c, "Construction crews swarm over the site.\n")) << c.screen();
    ASSERT_TRUE(door_see(c, "Planet command (?=help) [D] ? ")) << c.screen();
    door_type(c, "Q");
    ASSERT_TRUE(door_see(c, "(?=Help)? ")) << c.screen();
    door_quit(c);

    // Checking before each run of the maintenance shows that the citadel isn't finished early: it
    // is still missing after three nights and stands only after the fourth.
    for (int night = 1; night <= 4; night++) {
        EXPECT_EQ(planet_at(g, haven).citadel, 0) << "before night " << night;
        g.maintenance();
    }
    EXPECT_EQ(planet_at(g, haven).citadel, 1);

    // A night in the citadel ends the session ...
    door_start(c, g, "Settler", 1);
    door_to_prompt(c);
    door_type(c, "L");
    ASSERT_TRUE(door_see(c, "Planet command (?=help) [D] ? ")) << c.screen();
    door_type(c, "C");
    ASSERT_TRUE(door_see(c, "Citadel of Haven (level 1)")) << c.screen();
    ASSERT_TRUE(door_see(c, "Citadel command? ")) << c.screen();
    door_type(c, "R");
    ASSERT_TRUE(door_see(c, "You settle into the citadel's guest quarters for the night.\n")) << c.screen();
    // Resting ends the session by itself, so the test waits for the node to exit with code 0 where
    // it would otherwise call door_quit.
    EXPECT_EQ(node_wait_exit(c.node), 0);
    // citadel_rest holds the planet's slot plus one, and 0 means that the trader isn't resting
    // anywhere.
    EXPECT_EQ(trader_at(g, settler_idx).citadel_rest, haven + 1);

    // ... and the next call wakes there, where a level 4 drive now waits.
    g.edit([&] {
        // The edit comes between two sessions, while the settler sleeps. The drive needs the
        // higher level, and 1,000 Fuel Ore leaves something over after the jump.
        db.planets[haven].citadel = 4;
        db.planets[haven].stock[0] = 1000;
        db_dirty_pn(haven);
    });
    door_start(c, g, "Settler", 1);
    // The session halts at a pause before the trader wakes, and a key must be typed to get past
    // it.
    ASSERT_TRUE(door_see(c, "[Pause]")) << c.screen();
    door_type(c, " ");
    ASSERT_TRUE(door_see(c, "\nYou wake in the citadel of Haven.\n\nCitadel of Haven (level 4)")) << c.screen();
    ASSERT_TRUE(door_see(c, "<P> Planetary TransWarp")) << c.screen();
    ASSERT_TRUE(door_see(c, "Citadel command? ")) << c.screen();
    door_type(c, "P");
    ASSERT_TRUE(door_see(c, "Move the planet to which sector (must hold your fighters)? ")) << c.screen();
    door_type(c, std::to_string(b.next) + "\r");
    // The destination is one warp away and a warp costs 400 Fuel Ore, so 1,000 - 400 = 600 should
    // be left in stock[0] afterwards.
    ASSERT_TRUE(door_see(c, "The jump needs 400 Fuel Ore from the planet's stores (it has 1,000).\n"
                            "Engage the planetary drive? "))
        << c.screen();
    door_type(c, "Y");
    ASSERT_TRUE(door_see(c, "The whole world lurches through hyperspace!\n")) << c.screen();
    ASSERT_TRUE(door_see(c, "Citadel command? ")) << c.screen();
    // The first Q leaves the citadel for the planet menu and the second takes off. The sector
    // number in the command prompt then shows that the trader travelled with his planet.
    door_type(c, "Q");
    ASSERT_TRUE(door_see(c, "Planet command (?=help) [D] ? ")) << c.screen();
    door_type(c, "Q");
    ASSERT_TRUE(door_see(c, "You blast off from the planet.\n")) << c.screen();
    ASSERT_TRUE(door_see(c, "[" + std::to_string(b.next) + "] (?=Help)? ")) << c.screen();
    door_quit(c);

    w = planet_at(g, haven);
    EXPECT_EQ(w.sector, b.next);
    EXPECT_EQ(w.stock[0], 600);
    const player_rec p = trader_at(g, settler_idx);
    EXPECT_EQ(p.sector, b.next);
    // Waking cleared the mark, so the next call would start aboard the ship.
    EXPECT_EQ(p.citadel_rest, 0);
}

// Two nodes run at once here: the owner sits at his prompt on node 1 while the raider fights and
// lands on node 2.
TEST(PlanetDoor, a_second_node_overruns_the_defences_and_the_owner_hears_it_live) {
    door_game g;
    // The callers register one after the other, and each quits before the next starts. That order
    // is what makes settler_idx and raider_idx right.
    for (const char* name : {"Settler", "Raider"}) {
        door_caller c;
        door_register(c, g, name, 1);
        door_quit(c);
    }
    const birthplace b = find_birthplace(g);
    int haven = -1;
    g.edit([&] {
        // The search starts at 1 to keep clear of Terra's slot and stops at the first free one.
        // The slot stays in haven for the checks after the battle.
        for (int i = 1; i < db.hdr.max_planets && haven < 0; i++)
            if (!db.planets[i].in_use) haven = i;
        planet_rec& w = db.planets[haven];
        // Clearing the record first leaves the planet without a citadel or shields, so the 100
        // fighters are its whole defence.
        w = planet_rec{};
        w.in_use = 1;
        str_ncpy(w.name, "Haven", sizeof w.name);
        w.sector = b.home;
        w.creator = w.owner = settler_idx + 1;
        w.fighters = 100;
        db_dirty_pn(haven);
        player_rec& r = db.players[raider_idx];
        r.sector = r.prev_sector = b.home;
        r.fighters = 1000;
        db_dirty_pl(raider_idx);
    });

    door_caller owner, raider;
    // The owner has to be online before the attack, or there would be no screen for the notice to
    // appear on.
    door_start(owner, g, "Settler", 1);
    door_to_prompt(owner);
    door_start(raider, g, "Raider", 2);
    door_to_prompt(raider);
    door_type(raider, "L");
    ASSERT_TRUE(door_see(raider, "Planetary defences engage you!\nHow many fighters do you send in? [1,000] "))
        << raider.screen();
    // Enter accepts the offer of all 1,000 fighters. Beating 100 defenders at odds 1.0 costs 100
    // of them, so 900 remain.
    door_type(raider, "\r");
    // 1,000 fighters at odds 1.0 strike with 900 or more against 100.
    ASSERT_TRUE(door_see(raider, "The planet's defences are destroyed!  You lost 100 fighters.\n")) << raider.screen();
    ASSERT_TRUE(door_see(raider, "Landing on Haven...")) << raider.screen();
    ASSERT_TRUE(door_see(raider, "Planet command (?=help) [D] ? ")) << raider.screen();
    // No key was typed for the owner since he reached his prompt, so the notice must have come to
    // him unasked.
    ASSERT_TRUE(door_see(owner, "Raider has overrun the defences of your planet Haven!\n")) << owner.screen();

    // With the fighters gone the raider may claim the world.
    door_type(raider, "OP");
    ASSERT_TRUE(door_see(raider, "Ownership registered.\n")) << raider.screen();
    ASSERT_TRUE(door_see(raider, "Planet command (?=help) [D] ? ")) << raider.screen();
    door_type(raider, "Q");
    ASSERT_TRUE(door_see(raider, "(?=Help)? ")) << raider.screen();
    door_quit(raider);
    const planet_rec w = planet_at(g, haven);
    EXPECT_EQ(w.owner, raider_idx + 1);
    EXPECT_EQ(w.fighters, 0);
    EXPECT_EQ(trader_at(g, raider_idx).fighters, 900);
    door_quit(owner);
}

}  // namespace

namespace {

// The settler stands on the planet at its menu when the raider blows it up from another node. His
// own menu has to notice this before it acts on his next key.
TEST(PlanetDoor, a_world_destroyed_by_another_node_sends_the_landed_trader_to_his_ship) {
    door_game g;
    for (const char* name : {"Settler", "Raider"}) {
        door_caller c;
        door_register(c, g, name, 1);
        door_quit(c);
    }
    const birthplace b = find_birthplace(g);
    g.edit([&] {
        planet_rec& w = db.planets[1];
        // An empty record has no owner and no fighters, so both traders can land without a battle.
        w = planet_rec{};
        w.in_use = 1;
        str_ncpy(w.name, "Haven", sizeof w.name);
        w.sector = b.home;
        db_dirty_pn(1);
        for (int idx : {settler_idx, raider_idx}) {
            player_rec& p = db.players[idx];
            p.sector = p.prev_sector = b.home;
            db_dirty_pl(idx);
        }
        db.players[raider_idx].atomic_dets = 1;
    });

    door_caller settler, raider;
    door_start(settler, g, "Settler", 1);
    door_to_prompt(settler);
    door_type(settler, "L");
    ASSERT_TRUE(door_see(settler, "Planet command (?=help) [D] ? ")) << settler.screen();

    door_start(raider, g, "Raider", 2);
    door_to_prompt(raider);
    door_type(raider, "L");
    ASSERT_TRUE(door_see(raider, "Planet command (?=help) [D] ? ")) << raider.screen();
    // Z sets off the detonator and Y confirms. The planet has no colonists who could bungle it, so
    // the blast is certain.
    door_type(raider, "ZY");
    ASSERT_TRUE(door_see(raider, "Haven is torn apart in a blinding flash!\n")) << raider.screen();
    ASSERT_TRUE(door_see(raider, "(?=Help)? ")) << raider.screen();

    // The settler's next key finds no world under his feet.
    door_type(settler, "A");
    ASSERT_TRUE(door_see(settler, "\nThe planet is gone - you find yourself back aboard your ship.\n")) << settler.screen();
    ASSERT_TRUE(door_see(settler, "(?=Help)? ")) << settler.screen();
    // The A key would have loaded cargo. That nothing was loaded shows the key was dropped and not
    // carried out on an empty slot.
    EXPECT_EQ(strip_ansi(settler.node.out).find("Loaded"), std::string::npos);
    door_quit(settler);
    door_quit(raider);
    EXPECT_FALSE(planet_at(g, 1).in_use);
}

}  // namespace
