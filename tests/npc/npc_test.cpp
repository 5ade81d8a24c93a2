// The non-player traders at work, with a seeded generator: the grudge chase,
// raids on parked ships and what a trader meets when he arrives among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "npc/npc.h"
#include "platform/platform.h"
#include "rules/rules.h"
#include "session/session.h"
#include "support/game_records.h"
#include "support/screen_capture.h"
#include "support/temp_game.h"
#include "term/term.h"

namespace {

// 19 sectors in a line of two-way lanes (1-2-...-19) and the StarDock alone in 20,
// so FedSpace is 1..10 and 20 and the border runs between 10 and 11.
class npc_game : public ::testing::Test {
protected:
    temp_game_dir dir;

    void SetUp() override {
        small_game_sizes sz;
        sz.npcs = 2;
        ASSERT_EQ(make_small_game(dir.path, sz), 0);
        me = -1;
        edit([] {
            db.hdr.stardock_sector = 20;
            db.hdr.ferrengi_aggression = 0;
            for (int s = 1; s <= 19; s++) {
                int k = 0;
                if (s > 1) db.sectors[s].warps[k++] = s - 1;
                if (s < 19) db.sectors[s].warps[k++] = s + 1;
            }
        });
    }
    void TearDown() override {
        db_close();
        me = -1;
    }

    // Changes the game under the lock and writes every record back, as a node would.
    static void edit(const std::function<void()>& change) {
        db_lock();
        change();
        mark_all_dirty();
        db_unlock();
    }

    static player_rec& trader(int idx, const char* alias, int32_t sector) {
        player_rec& p = fresh_trader(idx, alias);
        p.holds = 20;
        p.sector = sector;
        return p;
    }

    static npc_rec& npc(int idx, uint8_t kind, const char* name, int32_t sector, int32_t fighters) {
        npc_rec& n = fresh_npc(idx, kind, name, sector);
        n.ship_type = kind == npc_ferrengi ? 4 : 8;
        n.fighters = fighters;
        n.alignment = kind == npc_ferrengi ? -500 : 500;
        return n;
    }

    static void locked_tick() {
        db_lock();
        npc_tick();
        db_unlock();
    }
};

TEST_F(npc_game, a_grudge_chase_stops_at_the_fedspace_border) {
    edit([] {
        trader(0, "Quarry", 3);
        npc(0, npc_ferrengi, "Grax of the Ferrengi", 16, 100).grudge = 1;
        db.npcs[1].in_use = 0;
    });
    rnd_seed(12345);
    int lowest = 99, at_border = 0;
    for (int k = 0; k < 3000; k++) {
        locked_tick();
        int32_t s = db.npcs[0].sector;
        ASSERT_FALSE(in_fedspace(s)) << "tick " << k << " sector " << s;
        lowest = std::min(lowest, s);
        if (s == 11) at_border++;
    }
    EXPECT_EQ(lowest, 11);
    // The chase keeps pulling it back to the border; a wanderer on this line
    // would spend about one tick in nine there.
    EXPECT_GT(at_border, 3000 / 3 / 2);
}

TEST_F(npc_game, a_ferrengi_raids_the_first_parked_ship_it_may_reach_even_without_credits) {
    edit([] {
        db.hdr.ferrengi_aggression = 100;
        std::fill(std::begin(db.sectors[12].warps), std::end(db.sectors[12].warps), 0);  // it stays put
        player_rec& online = trader(0, "Awake", 12);
        online.online = 1;
        online.heartbeat = plat_now();
        online.fighters = 100;
        trader(1, "Hidden", 12).cloaked = 1;
        trader(2, "Sleeper", 12).citadel_rest = 1;
        trader(3, "Elsewhere", 13).fighters = 100;
        player_rec& broke = trader(4, "Broke", 12);
        broke.fighters = 100;
        broke.credits = 0;
        trader(5, "Second", 12).credits = 5000;
        npc(0, npc_ferrengi, "Grax of the Ferrengi", 12, 90);
        db.npcs[1].in_use = 0;
    });
    rnd_seed(777);
    for (int k = 0; k < 200 && mail_count_unread(4) == 0; k++) locked_tick();

    ASSERT_EQ(mail_count_unread(4), 1);
    mail_rec m[2];
    ASSERT_EQ(mail_read_all(4, m, 2), 1);
    EXPECT_STREQ(m[0].from, "Ship's computer");
    EXPECT_EQ(m[0].from_system, 1);
    EXPECT_STREQ(m[0].text, "Grax of the Ferrengi raided your parked ship in sector 12, stealing 0 credits.");
    EXPECT_EQ(db.players[4].fighters, 70);  // a third of the raider's 90
    EXPECT_EQ(db.players[4].credits, 0);
    for (int i : {0, 1, 2, 3, 5}) {
        EXPECT_EQ(mail_count_unread(i), 0) << db.players[i].alias;
        EXPECT_EQ(db.players[i].credits, i == 5 ? 5000 : 0) << db.players[i].alias;
    }
    EXPECT_EQ(db.players[0].fighters, 100);
    EXPECT_EQ(db.players[3].fighters, 100);
}

TEST_F(npc_game, a_raid_moves_ten_to_forty_percent_of_the_credits_to_the_raider) {
    edit([] {
        trader(0, "Rich", 12).credits = 1234567;
        npc(0, npc_ferrengi, "Grax of the Ferrengi", 12, 0).credits = 2000;
    });
    rnd_seed(4242);
    db_lock();
    raid_parked(db.npcs[0], 0);
    db_unlock();
    int64_t stolen = 1234567 - db.players[0].credits;
    EXPECT_GE(stolen, 1234567LL * 10 / 100);
    EXPECT_LE(stolen, 1234567LL * 40 / 100);
    EXPECT_EQ(db.npcs[0].credits, 2000 + stolen);

    // What was taken reached the files, and the mail names it with separators.
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_EQ(db.npcs[0].credits, 2000 + stolen);
    EXPECT_EQ(db.players[0].credits, 1234567 - stolen);
    mail_rec m[1];
    ASSERT_EQ(mail_read_all(0, m, 1), 1);
    EXPECT_EQ(std::string(m[0].text), "Grax of the Ferrengi raided your parked ship in sector 12, stealing " +
                                          std::string(commas(stolen)) + " credits.");
}

// The first rnd(100) a seed gives.
int32_t first_percent(uint32_t seed) {
    rnd_seed(seed);
    return rnd(100);
}

TEST_F(npc_game, only_more_than_three_times_the_ferrengi_fighters_keeps_it_at_a_distance) {
    // A seed whose first draw v attacks at chance v + 1 but not at (v + 1) / 3.
    uint32_t seed = 1;
    while (first_percent(seed) < 10 || first_percent(seed) > 90) seed++;
    const int32_t chance = first_percent(seed) + 1;

    struct row {
        int32_t trader_fighters;
        bool attacked;
    } rows[] = {{3 * 400, true}, {3 * 400 + 1, false}};
    for (const row& r : rows) {
        edit([&] {
            db.hdr.ferrengi_aggression = chance;
            player_rec& p = trader(0, "Arrival", 14);
            p.fighters = r.trader_fighters;
            p.shields = 1000000;
            p.credits = 10000;
            npc(0, npc_ferrengi, "Grax of the Ferrengi", 14, 400).credits = 0;
            db.npcs[1].in_use = 0;
        });
        me = 0;
        screen_capture screen;
        rnd_seed(seed);
        EXPECT_EQ(npc_encounter(14), 0);
        std::string seen = screen.take();
        if (r.attacked) {
            EXPECT_NE(seen.find("Grax of the Ferrengi ambushes you with "), std::string::npos) << seen;
            EXPECT_LT(db.npcs[0].fighters, 400);
            // A siphon moves credits from the trader to the Ferrengi, nothing more.
            EXPECT_EQ(int64_t{db.players[0].credits} + db.npcs[0].credits, 10000);
        } else {
            EXPECT_EQ(seen, "Grax of the Ferrengi eyes your ship greedily, but keeps its distance.\n");
            EXPECT_EQ(db.npcs[0].fighters, 400);
            EXPECT_EQ(db.players[0].credits, 10000);
        }
        me = -1;
    }
}

TEST_F(npc_game, a_trader_destroyed_by_the_first_ambush_meets_nobody_else) {
    edit([] {
        db.hdr.ferrengi_aggression = 100;
        trader(0, "Victim", 14).credits = 0;
        npc(0, npc_ferrengi, "Grax of the Ferrengi", 14, 5000);
        npc(1, npc_alien, "Zorp the Trader", 14, 100);
    });
    me = 0;
    screen_capture screen;
    rnd_seed(99);
    EXPECT_EQ(npc_encounter(14), 1);
    std::string seen = screen.take();
    EXPECT_NE(seen.find("ambushes you"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("hails you"), std::string::npos) << seen;
    EXPECT_EQ(db.players[0].ship_type, 0);  // into the Escape Pod
    me = -1;

    // Without the Ferrengi the good alien only greets.
    edit([] {
        trader(0, "Visitor", 14);
        db.npcs[0].in_use = 0;
    });
    me = 0;
    screen_capture again;
    EXPECT_EQ(npc_encounter(14), 0);
    std::string greeting = again.take();
    EXPECT_EQ(greeting.rfind("Zorp the Trader hails you: \"", 0), 0u) << greeting;
    me = -1;
}

}  // namespace
