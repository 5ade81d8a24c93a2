// Spawning the non-player traders: how many, in which slots, and what they start with.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "cosmo_fixture.h"
#include "npc/npc.h"
#include "rules/rules.h"

namespace {

// The in_use flag has to be tested as well, because a slot freed by clearing it keeps its old
// kind.
int count_kind(int kind) {
    int k = 0;
    for (int32_t i = 0; i < db.hdr.num_npcs; i++) k += db.npcs[i].in_use && db.npcs[i].kind == kind;
    return k;
}

// The strict comparison demands at least one character before the tail, so a trader named only by
// the suffix fails.
bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() > tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

TEST(NpcSpawn, a_new_universe_holds_the_configured_traders_and_eight_spare_slots) {
    const int32_t cases[][2] = {{12, 8}, {0, 0}, {3, 0}, {0, 5}, {100, 100}};
    for (const auto& fa : cases) {
        SCOPED_TRACE(testing::Message() << fa[0] << " Ferrengi, " << fa[1] << " aliens");
        temp_dir dir;
        config_rec c = config_of(300);
        c.ferrengi = fa[0];
        c.aliens = fa[1];
        create_and_open(dir, c, 17);
        ASSERT_EQ(db.hdr.num_npcs, fa[0] + fa[1] + 8);
        for (int32_t i = 0; i < db.hdr.num_npcs; i++) {
            const npc_rec& r = db.npcs[i];
            // Slots are filled in order, Ferrengi first and aliens next: with 12 and 8, slots 0 to
            // 11 and 12 to 19 are taken and 20 to 27 stay free.
            int want = i < fa[0] ? npc_ferrengi : i < fa[0] + fa[1] ? npc_alien : 0;
            EXPECT_EQ(r.in_use ? r.kind : 0, want) << "slot " << i;
        }
    }
}

TEST(NpcSpawn, topping_up_fills_free_slots_and_never_removes) {
    temp_dir dir;
    config_rec c = config_of(300);
    c.ferrengi = 2;
    c.aliens = 3;
    create_and_open(dir, c, 23);
    // The records are changed and marked under the lock; releasing it below comes before the file
    // is read again.
    db_lock();
    db.npcs[1].in_use = 0;  // a Ferrengi destroyed
    db.npcs[3].in_use = 0;  // an alien destroyed
    db_dirty_npc(1);
    db_dirty_npc(3);
    // The two Ferrengi wanted are still set in cfg, so slot 1 is filled again, while the two
    // aliens left in slots 2 and 4 stay although none is wanted.
    cfg.aliens = 0;  // fewer wanted than there are: nobody leaves
    npc_spawn_all();
    EXPECT_TRUE(db.npcs[1].in_use);
    EXPECT_EQ(db.npcs[1].kind, npc_ferrengi);
    EXPECT_FALSE(db.npcs[3].in_use);
    EXPECT_EQ(count_kind(npc_alien), 2);

    cfg.ferrengi = 100;  // more than fit: every free slot, and no more
    npc_spawn_all();
    // There are 2 + 3 + 8 = 13 slots and two aliens keep theirs, so 11 are left for the Ferrengi.
    EXPECT_EQ(count_kind(npc_ferrengi), 13 - 2);
    db_unlock();

    // The new records were marked, so they reached the file.
    ASSERT_EQ(db_open(dir.str().c_str()), 0);
    EXPECT_EQ(count_kind(npc_ferrengi), 11);
    EXPECT_EQ(count_kind(npc_alien), 2);
    // This slot held an alien at first: a free slot isn't reserved for the kind that left it.
    EXPECT_EQ(db.npcs[3].kind, npc_ferrengi);
}

TEST(NpcSpawn, spawned_traders_start_within_their_ranges) {
    temp_dir dir;
    config_rec c = config_of(1000);
    c.ferrengi = 100;
    c.aliens = 100;
    create_and_open(dir, c, 31);
    const int32_t n = db.hdr.num_sectors;
    int aliens = 0, evil = 0;
    // With 208 slots, 20 rounds give 4160 spawns, half of each kind, enough to try the ranges
    // widely.
    for (int round = 0; round < 20; round++) {
        for (int32_t i = 0; i < db.hdr.num_npcs; i++) {
            // Spawning also overwrites a slot in use, whatever its kind: the odd slots below 100
            // began as Ferrengi and become aliens.
            npc_spawn(i, i % 2 ? npc_alien : npc_ferrengi);
            const npc_rec& r = db.npcs[i];
            ASSERT_TRUE(r.in_use);
            const ship_type& ship = ships[r.ship_type];
            EXPECT_LE(r.fighters, ship.max_fighters);
            EXPECT_EQ(r.grudge, 0);
            EXPECT_EQ(r.credits % 1000, 0);
            if (r.kind == npc_ferrengi) {
                EXPECT_TRUE(ends_with(r.name, " of the Ferrengi")) << r.name;
                EXPECT_EQ(std::string(r.ship_name), std::string("Ferrengi ") + ship.name);
                EXPECT_EQ(r.sector, db.hdr.ferrengi_home);
                // A ship that holds fewer than 200 fighters lowers the bound to its own capacity;
                // the aliens' bound of 100 gives way likewise.
                EXPECT_GE(r.fighters, std::min(200, ship.max_fighters));
                EXPECT_TRUE(r.shields >= 50 && r.shields <= 400) << r.shields;
                EXPECT_TRUE(r.credits >= 1000 && r.credits <= 20000) << r.credits;
                EXPECT_TRUE(r.experience >= 500 && r.experience <= 5000) << r.experience;
                EXPECT_TRUE(r.alignment >= -2000 && r.alignment <= -200) << r.alignment;
            } else {
                ASSERT_EQ(r.kind, npc_alien);
                aliens++;
                EXPECT_TRUE(ends_with(r.name, " the Trader")) << r.name;
                EXPECT_EQ(std::string(r.ship_name), std::string("Alien ") + ship.name);
                EXPECT_TRUE(r.sector >= 11 && r.sector <= n) << r.sector;
                EXPECT_GE(r.fighters, std::min(100, ship.max_fighters));
                EXPECT_TRUE(r.shields >= 50 && r.shields <= 600) << r.shields;
                EXPECT_TRUE(r.credits >= 5000 && r.credits <= 50000) << r.credits;
                EXPECT_TRUE(r.experience >= 100 && r.experience <= 4000) << r.experience;
                // Aliens may lean either way but never sit near zero, so the range is checked on
                // the size alone and the sign is counted apart.
                int32_t v = r.alignment < 0 ? -r.alignment : r.alignment;
                EXPECT_TRUE(v >= 100 && v <= 1500) << r.alignment;
                evil += r.alignment < 0;
            }
        }
    }
    // One alien in three is evil.
    EXPECT_GT(evil, aliens / 5);
    EXPECT_LT(evil, aliens / 2);
}

TEST(NpcSpawn, ferrengi_grow_stronger_as_the_game_ages) {
    temp_dir dir;
    config_rec c = config_of(300);
    c.ferrengi = 1;
    c.aliens = 0;
    create_and_open(dir, c, 41);
    // Day 10 still leaves room for chance, while the other two must fill the ship. INT32_MAX can't
    // grow by even one in 32 bits, so a sum that wrapped to a negative number would show as a
    // wrong fighter count.
    for (int32_t days : {10, 1000000, INT32_MAX}) {
        db.hdr.days_run = days;
        for (int k = 0; k < 50; k++) {
            npc_spawn(0, npc_ferrengi);
            const npc_rec& r = db.npcs[0];
            int32_t cap = ships[r.ship_type].max_fighters;
            if (days == 10)
                EXPECT_TRUE(r.fighters >= 600 && r.fighters <= std::min(1900, cap)) << r.fighters;
            else
                EXPECT_EQ(r.fighters, cap);
        }
    }
}

TEST(NpcSpawn, a_ferrengi_without_a_home_starts_outside_fedspace) {
    temp_dir dir;
    config_rec c = config_of(300);
    create_and_open(dir, c, 43);
    // A home of 0 stands for none, as no sector has that number; the spawn must then pick an outer
    // sector, 11 or above.
    db.hdr.ferrengi_home = 0;
    for (int k = 0; k < 100; k++) {
        npc_spawn(0, npc_ferrengi);
        EXPECT_TRUE(db.npcs[0].sector >= 11 && db.npcs[0].sector <= 300) << db.npcs[0].sector;
    }
    npc_rec before = db.npcs[0];
    // The indexes just before the first slot and just past the last must be ignored; the byte
    // comparison shows that slot 0 wasn't used in their place.
    npc_spawn(-1, npc_ferrengi);
    npc_spawn(db.hdr.num_npcs, npc_alien);
    EXPECT_EQ(std::memcmp(&before, &db.npcs[0], sizeof before), 0);
}
