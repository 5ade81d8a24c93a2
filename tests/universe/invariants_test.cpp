// The integrity check other tests lean on must itself notice a damaged universe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "cosmo_fixture.h"
#include "maint/check.h"

namespace {

// The first outer sector with a free warp slot and at least two lanes.
int32_t roomy_sector() {
    // Lanes are stored ascending with empty slots last, so a second entry that isn't 0 means two
    // lanes, and a 0 in the sixth means a free slot.
    for (int32_t s = 11; s <= db.hdr.num_sectors; s++)
        if (db.sectors[s].warps[1] != 0 && db.sectors[s].warps[5] == 0) return s;
    return 0;
}

// The first outer sector without a port.
int32_t portless_sector() {
    // A negative class means no port, since 0 is a class of its own. The Ferrengi home is passed
    // over because a port there is a separate kind of damage.
    for (int32_t s = 11; s <= db.hdr.num_sectors; s++)
        if (db.sectors[s].port_class < 0 && s != db.hdr.ferrengi_home) return s;
    return 0;
}

// Puts a warp list back in stored order (ascending, empty slots last).
void resort(int32_t s) {
    int32_t* w = db.sectors[s].warps;
    // Treats 0 as larger than any sector number: 0, 5, 3, 0, 0, 0 becomes 3, 5, 0, 0, 0, 0. Two
    // zeros compare as equal, which std::sort needs.
    std::sort(w, w + 6, [](int32_t a, int32_t b) { return a != 0 && (b == 0 || a < b); });
}

}  // namespace

TEST(Invariants, each_kind_of_damage_is_reported) {
    struct damage {
        const char* what;
        std::function<void()> apply;
        // True for a state that play can bring about, reported only when the check is told that
        // the universe is new.
        bool fresh_only;
    };
    const damage cases[] = {
        {"warp to itself", [] { int32_t s = roomy_sector(); db.sectors[s].warps[5] = s; }, false},
        {"same lane twice", [] { int32_t* w = db.sectors[roomy_sector()].warps; w[5] = w[0]; }, false},
        {"lane outside the universe", [] { int32_t s = roomy_sector(); db.sectors[s].warps[5] = 100000; }, false},
        {"lanes out of order", [] { int32_t* w = db.sectors[roomy_sector()].warps; std::swap(w[0], w[1]); }, false},
        {"hole in the warp list", [] { int32_t* w = db.sectors[roomy_sector()].warps; std::swap(w[0], w[5]); }, false},
        {"Sol lane lost", [] { db.sectors[1].warps[5] = 0; }, false},
        {"FedSpace lane made one-way", [] { db.sectors[9].warps[0] = 0; resort(9); }, false},
        {"sector cut off", [] {
             // Every lane into the last sector disappears; its own lanes stay.
             int32_t n = db.hdr.num_sectors;
             for (int32_t s = 1; s <= n; s++) {
                 for (int32_t& w : db.sectors[s].warps)
                     if (w == n) w = 0;
                 // Without this the cleared slot could leave a hole in the list, and the case
                 // would pass on that damage instead of the unreachable sector.
                 resort(s);
             }
         }, false},
        {"second StarDock", [] { db.sectors[portless_sector()].port_class = 9; }, false},
        {"StarDock gone", [] { db.sectors[db.hdr.stardock_sector].port_class = 3; }, false},
        {"Class 0 port moved", [] { db.hdr.class0_sector[1] = portless_sector(); }, false},
        {"FedSpace in a nebula", [] { db.sectors[5].nebula = 0; }, false},
        {"nebula without a name", [] { db.sectors[portless_sector()].nebula = 63; }, false},
        {"Terra moved", [] { db.planets[0].sector = 2; }, false},
        {"Ferrengi in FedSpace", [] { db.npcs[0].sector = 3; }, false},
        {"Ferrengi home with a port", [] {
             sector_rec& home = db.sectors[db.hdr.ferrengi_home];
             home.port_class = 2;
             // The port gets a name so that its place is the only thing wrong with it.
             std::strcpy(home.port_name, "Built Later");
         }, true},
        {"overfull port", [] {
             for (int32_t s = 11;; s++)
                 if (db.sectors[s].port_class >= 1 && db.sectors[s].port_class <= 8) {
                     // One unit above the maximum is the smallest excess, so the comparison is
                     // tested at its edge.
                     db.sectors[s].port_stock[1] = db.sectors[s].port_max[1] + 1;
                     break;
                 }
         }, true},
        {"trader already in the game", [] {
             player_rec& p = db.players[0];  // sound in every other way
             p.in_use = 1;
             std::strcpy(p.alias, "Early Bird");
             std::strcpy(p.bbs_name, "Early Bird");
             p.ship_type = 1;
             p.holds = 20;
             p.sector = 1;
         }, true},
    };
    temp_dir dir;
    for (const damage& d : cases) {
        SCOPED_TRACE(d.what);
        // Every case starts from a newly made universe, so damage done to the tables by one case
        // can't be what the next one reports.
        ASSERT_EQ(cosmogen_from(dir.str().c_str(), config_of(400), 0, origin_of(12)), 0);
        ASSERT_EQ(db_open(dir.str().c_str()), 0);
        ASSERT_TRUE(check_tables(true).empty());
        d.apply();
        EXPECT_FALSE(check_tables(true).empty());
        // The ordinary check must stay silent exactly for the fresh-only cases; for the others it
        // must find the damage too.
        EXPECT_EQ(check_tables(false).empty(), d.fresh_only);
    }
}
