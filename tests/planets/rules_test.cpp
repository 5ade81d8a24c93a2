// The planets' numbers: the class a Genesis Torpedo makes, what a citadel level
// costs on each class, and the strengths of an invasion and of the cannon.
#include <gtest/gtest.h>

#include <array>

#include "planets/planets.h"
#include "rules/rules.h"

namespace {

TEST(PlanetRules, genesis_class_follows_the_sector_and_the_draw) {
    struct row {
        int32_t sector, draw;
        int cls;
    };
    const row rows[] = {
        {12, 9, 6},   // d = 93: Glacial/Ice
        {13, 9, 0},   // d = 100 mod 100 = 0: Earth type
        {100, 24, 0}, // d = 24, the last Earth type
        {100, 25, 1}, {100, 39, 1}, {100, 40, 2}, {100, 55, 3}, {100, 67, 4},
        {100, 77, 5}, {100, 88, 5}, {100, 89, 6}, {100, 99, 6},
        {100000, 0, 0},  // the largest universe: 7 x 100000 is a multiple of 100
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "sector " << r.sector << " draw " << r.draw);
        EXPECT_EQ(genesis_class(r.sector, r.draw), r.cls);
    }
    // Over the hundred draws of one sector the classes come 25, 15, 15, 12, 10, 12, 11 times.
    std::array<int, nptypes> seen{};
    for (int32_t draw = 0; draw < 100; draw++) seen[genesis_class(57, draw)]++;
    EXPECT_EQ(seen, (std::array<int, nptypes>{25, 15, 15, 12, 10, 12, 11}));
}

TEST(PlanetRules, citadel_needs_scale_with_the_class_but_days_do_not) {
    struct row {
        int32_t ptype;
        int level;
        citadel_cost need;
    };
    const row rows[] = {
        {3, 1, {240, 400, 240, 480, 4}},        // Desert Wasteland, factor 8
        {4, 1, {450, 750, 450, 900, 4}},        // Volcanic, factor 15
        {0, 1, {300, 500, 300, 600, 4}},        // Earth type, the table as it stands
        {0, 6, {6000, 12000, 6000, 15000, 9}},
        {5, 4, {3250, 6500, 3250, 7800, 7}},    // Gaseous, factor 13
        {0, 0, {0, 0, 0, 0, 0}},                // no level 0 to build
        {0, 7, {0, 0, 0, 0, 0}},                // nor beyond 6
        {7, 1, {0, 0, 0, 0, 0}},                // a class a damaged record made up
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "class " << r.ptype << " level " << r.level);
        const citadel_cost c = citadel_needs(r.ptype, r.level);
        EXPECT_EQ(c.colonists, r.need.colonists);
        EXPECT_EQ(c.ore, r.need.ore);
        EXPECT_EQ(c.org, r.need.org);
        EXPECT_EQ(c.equ, r.need.equ);
        EXPECT_EQ(c.days, r.need.days);
    }
}

TEST(PlanetRules, invasion_defence_grows_with_the_citadel_level) {
    struct row {
        int citadel;
        int32_t fighters, shields, defence;
    };
    const row rows[] = {
        {0, 1000, 50, 1000}, {1, 1000, 50, 1000},            // shields do not count yet
        {2, 1200, 50, 1440}, {4, 1000, 50, 1200},            // a fifth stronger
        {5, 1000, 50, 1800}, {6, 1000, 50, 1800},            // (1000 + 500) x 12 / 10
        {6, 2000000000, 2000000000, 2147483647},             // saturates, never wraps
        {5, -5, -5, 0},                                       // a damaged record defends with nothing
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "level " << r.citadel);
        EXPECT_EQ(invade_defence(r.citadel, r.fighters, r.shields), r.defence);
    }
}

TEST(PlanetRules, invasion_attack_and_cannon_shot) {
    // 1,000 fighters of a BattleShip (odds 1.6) hit with 1,440 to 1,760; only a draw
    // of 91 or more beats the 1,440 of a level 2 citadel with 1,200 fighters.
    EXPECT_EQ(invade_attack(1000, 16, 90), 1440);
    EXPECT_EQ(invade_attack(1000, 16, 110), 1760);
    EXPECT_GT(invade_attack(1000, 16, 91), invade_defence(2, 1200, 0));
    EXPECT_EQ(invade_attack(INT32_MAX, 16, 110), INT32_MAX);

    EXPECT_EQ(qcannon_shot(2000, 20), 400);
    EXPECT_EQ(qcannon_shot(9, 10), 0);     // below 100 the shot is nothing
    EXPECT_EQ(qcannon_shot(1000, 255), 1000);  // never more than the stock
    EXPECT_EQ(qcannon_shot(INT32_MAX, 100), INT32_MAX);
}

}  // namespace
