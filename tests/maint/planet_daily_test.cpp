// The planets overnight: production, growth toward the class's limits, fighters,
// citadel construction, and Terra left as it is.
#include "maint_fixture.h"
#include "planets/planets.h"

namespace {

// Runs the nightly planet update on records laid straight into db.planets and checks exact
// results. planet() wipes a slot and returns a reference into the table, so a test can still
// change single fields before the night; night() is one locked update. The tests edit, run their
// nights, then call reopen() before the final checks.
planet_rec& planet(int idx, uint8_t ptype, int32_t ore, int32_t org, int32_t equ) {
    planet_rec& p = db.planets[idx];
    p = planet_rec{};
    p.in_use = 1;
    p.ptype = ptype;
    p.colonists[0] = ore;
    p.colonists[1] = org;
    p.colonists[2] = equ;
    p.sector = 12;
    str_ncpy(p.name, "Nova", sizeof p.name);
    return p;
}

void night() {
    db_lock();
    planet_daily();
    db_unlock();
}

TEST_F(maint_game, planets_produce_grow_and_raise_fighters_overnight) {
    edit([] {
        planet(1, 0, 3000, 0, 0);              // Earth type: 3 per ore, 5.0 percent growth
        planet(2, 0, 40000, 30000, 0);         // above and at the 30000 limit
        planet(3, 0, 29000, 0, 0);             // growth stops at the limit
        planet(4, 4, 10, 0, 0).stock[0] = 499995;  // Volcanic: ore stock tops out at 500000
        planet(5, 0, 3000, 0, 0).in_use = 0;
        planet(0, 0, 3000, 0, 0).no_production = 1;  // Terra
    });
    night();
    reopen();
    const planet_rec* p = db.planets;
    // Production uses the 3000 colonists from before growth: 3000 / 3 = 1000. Fighters use the
    // number after it: 3000 plus 5 percent is 3150, which raises 315.
    EXPECT_EQ(p[1].stock[0], 1000);
    EXPECT_EQ(p[1].colonists[0], 3150);
    EXPECT_EQ(p[1].fighters, 3150 / 10);
    // Over the limit a group shrinks by degrees, here by 1001, and is not cut to 30000 at once.
    EXPECT_EQ(p[2].colonists[0], 38999);
    EXPECT_EQ(p[2].colonists[1], 30000);
    EXPECT_EQ(p[2].stock[1], 30000 / 7);
    // Five percent on 29000 would give 30450.
    EXPECT_EQ(p[3].colonists[0], 30000);
    EXPECT_EQ(p[4].stock[0], 500000);
    EXPECT_EQ(p[5].stock[0], 0);
    EXPECT_EQ(p[0].stock[0], 0);
    EXPECT_EQ(p[0].colonists[0], 3000);
}

TEST_F(maint_game, a_citadel_level_started_with_four_days_is_finished_by_the_fourth_night) {
    edit([] {
        planet_rec& p = planet(1, 0, 0, 0, 0);
        p.citadel = 1;
        p.cit_building = 2;
        p.cit_days = 4;
    });
    for (int night_no = 1; night_no <= 3; night_no++) night();
    EXPECT_EQ(db.planets[1].citadel, 1);
    EXPECT_EQ(db.planets[1].cit_days, 1);
    EXPECT_EQ(news().find("Citadel"), std::string::npos);
    night();
    reopen();
    EXPECT_EQ(db.planets[1].citadel, 2);
    EXPECT_EQ(db.planets[1].cit_building, 0);
    EXPECT_EQ(db.planets[1].cit_days, 0);
    EXPECT_NE(news().find(" Construction of a level 2 Citadel on Nova (sector 12) is complete.\n"), std::string::npos)
        << news();
}

}  // namespace
