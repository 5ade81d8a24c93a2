// Scanners, beacons, NavPoints and jettison on hand-built sectors: the density
// sums of prepared neighbourhoods, what each scanner shows and costs, and what
// the other three commands leave in the records.
#include <functional>
#include <string>
#include <vector>

#include "nav/nav_fixture.h"
#include "rules/rules.h"

namespace {

// Zed, the trader in slot 0, gives the commands, and most tests judge them both by the text on his
// terminal and by the fields left in the records. run() joins the two: it saves the tables,
// empties the terminal, queues the keys, calls the command and collects the output. The keys must
// be complete beforehand, since nothing can answer a prompt once the command is running. The
// density sums need no terminal and call the scan functions directly. Inside a test the state
// mostly carries on, so later expectations build on earlier commands.
class Scanners : public NavTest {
protected:
    // What the caller got since the last call, CR LF as "\n".
    std::string text() {
        std::string raw = received(), out;
        for (char c : raw)
            if (c != '\r') out += c;
        return out;
    }
    // Runs a command with keys typed ahead and returns what the caller got.
    std::string run(const std::function<void()>& command, std::string_view keys = "") {
        // The files must match the tables before a command that may re-read them, and leftover
        // output must be thrown away before the command starts, or it would stand at the front of
        // the returned text.
        save();
        text();
        type(keys);
        command();
        return text();
    }
};

// The rows bear out these weights: 100 for a trading port, 500 for a planet, a Class 0 port or the
// StarDock, 5 per fighter, 10 per Armid, 2 per point of hazard, 1 for a beacon and 40 per ship.
// The second row is thus 100 + 500 + 10 * 5 = 650. Limpets weigh nothing but raise the anomaly
// flag; a cloaked ship raises it and still weighs its 40.
TEST_F(Scanners, density_sums_of_prepared_neighbourhoods) {
    constexpr int32_t w = 20;
    struct row {
        const char* name;
        std::function<void(sector_rec&)> lay;
        int64_t density;
        bool anomaly;
    };
    auto planet_in = [](int idx) {
        db.planets[idx] = planet_rec{};
        db.planets[idx].in_use = 1;
        db.planets[idx].sector = w;
    };
    const std::vector<row> rows = {
        {"empty space", [](sector_rec&) {}, 0, false},
        {"trading port, planet, 10 fighters",
         [&](sector_rec& s) {
             s.port_class = 2;
             planet_in(0);
             s.fighters = 10;
         },
         650, false},
        {"the same with the port destroyed",
         [&](sector_rec& s) {
             s.port_class = 2;
             s.port_destroyed = 1;
             planet_in(0);
             s.fighters = 10;
         },
         550, false},
        {"Class 0 port", [](sector_rec& s) { s.port_class = 0; }, 500, false},
        {"StarDock and two planets",
         [&](sector_rec& s) {
             s.port_class = 9;
             planet_in(2);
             planet_in(5);
         },
         1500, false},
        {"Limpet mines only", [](sector_rec& s) { s.limpets = 30; }, 0, true},
        {"Armids, hazard and a beacon",
         [](sector_rec& s) {
             s.armids = 3;
             s.navhaz = 7;
             str_ncpy(s.beacon, "hi", sizeof s.beacon);
         },
         30 + 14 + 1, false},
        {"a trader and a raider", [](sector_rec&) {
             add_trader(1, "Ann", w);
             fresh_npc(0, npc_alien, "Grok", w);
         },
         80, false},
        {"a cloaked trader", [](sector_rec&) { add_trader(1, "Ann", w).cloaked = 1; }, 40, true},
        {"a trader resting in a citadel", [](sector_rec&) { add_trader(1, "Ann", w).citadel_rest = 1; }, 0, false},
        {"a trader slot not in use", [](sector_rec&) { add_trader(1, "Ann", w).in_use = 0; }, 0, false},
        {"fighters beyond any 32-bit sum",
         [](sector_rec& s) {
             // Fighters give 5 * INT32_MAX and Armids 10 * INT32_MAX, together 32,212,254,705, so
             // the products as well as the sum need 64 bits.
             s.fighters = INT32_MAX;
             s.armids = INT32_MAX;
         },
         int64_t{INT32_MAX} * 15, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each slot a row may fill is wiped first, so no weight carries over. A zeroed sector
        // would count as a Class 0 port and weigh 500, hence the -1 that follows.
        db.sectors[w] = sector_rec{};
        db.sectors[w].port_class = -1;
        db.players[1] = player_rec{};
        db.npcs[0] = npc_rec{};
        for (int i = 0; i < db.hdr.max_planets; i++) db.planets[i] = planet_rec{};
        r.lay(db.sectors[w]);
        EXPECT_EQ(scan_density(w), r.density);
        EXPECT_EQ(scan_anomaly(w), r.anomaly ? 1 : 0);
    }
}

// The zero among sector 1's lanes is an empty slot the scan must step over to reach 7. Sector 2
// weighs 5 * 2 = 10 and stands in brackets because Zed has not explored it; sector 7 weighs 10 * 5
// = 50, and its Limpet mine gives the anomaly. Warps counts the lanes leaving the scanned sector.
TEST_F(Scanners, a_density_scan_is_free_and_a_holographic_one_costs_a_turn) {
    lanes(1, {2, 0, 7});
    lanes(7, {1, 8, 9});
    db.sectors[2].navhaz = 5;
    db.sectors[7].fighters = 10;
    db.sectors[7].limpets = 1;
    expl_set(0, 7);
    const std::string density =
        "\n                          Relative Density Scan\n"
        "-----------------------------------------------------------------------------\n"
        "Sector (    2)  ==>      10  Warps : 0    NavHaz :   5%    Anom : No\n"
        "Sector     7   ==>      50  Warps : 3    NavHaz :   0%    Anom : Yes\n";

    EXPECT_EQ(run(cmd_lrscan), "You don't have a long range scanner.\n");
    zed().lr_scanner = 1;  // a density scanner never asks
    EXPECT_EQ(run(cmd_lrscan), density);
    zed().lr_scanner = 2;
    const std::string ask = "Select (H)olo-scan or (D)ensity scan or (Q)uit? [D] ";
    // Enter takes the default and echoes no letter. The table is the same on each run, so a
    // density scan does not mark sector 2 as explored.
    EXPECT_EQ(run(cmd_lrscan, "\r"), ask + "\n" + density);
    EXPECT_EQ(run(cmd_lrscan, "d"), ask + "D\n" + density);
    EXPECT_EQ(run(cmd_lrscan, "q"), ask + "Q\n");
    EXPECT_EQ(zed().turns, 100);

    // Two lanes, two sector screens, one turn.
    std::string holo = run(cmd_lrscan, "h");
    EXPECT_EQ(holo.rfind(ask + "H\nHolographic scan...\n", 0), 0u) << holo;
    EXPECT_NE(holo.find("Sector  : 2 "), std::string::npos) << holo;
    EXPECT_NE(holo.find("Sector  : 7 "), std::string::npos) << holo;
    EXPECT_EQ(zed().turns, 99);
    // With no turn left nothing is shown.
    zed().turns = 0;
    holo = run(cmd_lrscan, "h");
    EXPECT_EQ(holo.find("Holographic scan"), std::string::npos) << holo;
    EXPECT_EQ(zed().turns, 0);
}

TEST_F(Scanners, a_beacon_is_launched_or_wrecks_the_one_already_there) {
    constexpr int32_t here = 20;
    const std::string ask = "What message do you want on the beacon? (41 chars)\n: ";
    zed().sector = 1;
    // Two refusals apply here, no beacon aboard and Terra's sector, and the missing beacon is
    // reported first.
    EXPECT_EQ(run(cmd_beacon), "You don't have any Marker Beacons.\n");
    zed().beacons = 3;
    EXPECT_EQ(run(cmd_beacon), "The Federation forbids beacons around Terra.\n");
    zed().sector = here;
    // An empty message keeps the beacon.
    EXPECT_EQ(run(cmd_beacon, "\r"), ask + "\n");
    EXPECT_EQ(zed().beacons, 3);
    // 41 characters are kept whole; a 42nd is not taken.
    const std::string longest(41, 'x');
    EXPECT_EQ(run(cmd_beacon, longest + "y\r"), ask + longest + "\nBeacon launched.\n");
    EXPECT_EQ(field_str(db.sectors[here].beacon), longest);
    EXPECT_EQ(zed().beacons, 2);
    // The collision uses up the launched beacon too, so the count drops from 2 to 1.
    EXPECT_EQ(run(cmd_beacon, "again\r"),
              ask + "again\nYour beacon collides with the one already here - both are destroyed!\n");
    EXPECT_EQ(field_str(db.sectors[here].beacon), "");
    EXPECT_EQ(zed().beacons, 1);
    // What another node reads.
    player_rec on_file = zed();
    // on_file is a copy because reopening reloads the tables; a reference would compare the record
    // with itself.
    ASSERT_EQ(db_write_all(), 0);
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_EQ(db.players[0].beacons, on_file.beacons);
    EXPECT_EQ(field_str(db.sectors[here].beacon), "");
}

TEST_F(Scanners, navpoints_are_listed_set_and_flown_to) {
    lanes(1, {2});
    lanes(2, {1, 3});
    lanes(3, {2});
    zed().navpoints[1] = 2;  // point 4
    const std::string list_public =
        "\nNavPoints\n<1> Sector 1 (Terra)\n<2> Sector 11 (StarDock)\n<3> (not set)\n<4> 2\n<5> (not set)\n<6> (not set)\n";
    struct row {
        // The first key picks the point and the rest is the sector, so "4999\r" asks for sector
        // 999 in a game of 40. Point 4 is kept in navpoints[1], its number less 3, and 0 there
        // means not set.
        const char* keys;
        int32_t point4_after;
    };
    // 4 cleared with 0; a number above the universe, a negative one or none changes nothing.
    for (row r : {row{"4999\r", 2}, row{"4-3\r", 2}, row{"4\r", 2}, row{"\r", 2}, row{"40\r", 0}}) {
        SCOPED_TRACE(r.keys);
        zed().navpoints[1] = 2;
        const std::string seen = run([] { cmd_navpoints(1); }, r.keys);
        EXPECT_EQ(seen.rfind(list_public + "Set which point (3-6)? ", 0), 0u) << seen;
        EXPECT_EQ(zed().navpoints[1], r.point4_after);
    }
    zed().navpoints[1] = 40;
    EXPECT_NE(run([] { cmd_navpoints(0); }, "3").find("<4> 40\n"), std::string::npos);  // unset: nothing
    EXPECT_EQ(zed().sector, 1);

    // Point 4 as a neighbour of a neighbour: the plotted course and the autopilot.
    zed().navpoints[1] = 3;
    // The 4 needs no Enter, and y accepts the autopilot, which flies from 1 through 2 to 3.
    std::string seen = run([] { cmd_navpoints(0); }, "4y");
    EXPECT_NE(seen.find("Engage the Autopilot?"), std::string::npos) << seen;
    EXPECT_EQ(zed().sector, 3);

    // A classified StarDock the nav unit has never seen.
    db.hdr.show_stardock = 0;
    seen = run([] { cmd_navpoints(0); }, "2");
    EXPECT_NE(seen.find("<2> StarDock (location classified)\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Go to which NavPoint? 2\nYour nav unit has no data on the StarDock yet.\n"),
              std::string::npos)
        << seen;
    EXPECT_EQ(zed().sector, 3);
}

// Sector 5 is in FedSpace and sector 20 is not. The fine stops at what the trader has: 300 credits
// become 0, not -200, though the message still says 500, while 1500 become 1000. Alignment drops
// only when colonists go overboard, by 25 points for 100 of them and 5 for 3.
TEST_F(Scanners, jettisoned_colonists_cost_alignment_and_fedspace_fines_the_litter) {
    EXPECT_EQ(run(cmd_jettison), "Your holds are already empty.\n");
    struct row {
        int32_t sector, credits, colonists;
        const char* answer;
        std::string says;
        int32_t credits_after, alignment_after;
    };
    const std::string ask = "Are you sure you want to jettison all cargo? ";
    const std::vector<row> rows = {
        {20, 1000, 100, "N", ask + "No\n", 1000, 0},
        {20, 1000, 0, "Y", ask + "Yes\nCargo jettisoned.\n", 1000, 0},
        {5, 300, 100, "Y",
         ask + "Yes\nThe colonists scream as they drift into the void...\n"
               "For that your alignment went down by 25 points.\n"
               "FedLaw prohibits littering in FedSpace.  A fine of 500 credits is levied.\nCargo jettisoned.\n",
         0, -25},
        {5, 1500, 3, "Y",
         ask + "Yes\nThe colonists scream as they drift into the void...\n"
               "For that your alignment went down by 5 points.\n"
               "FedLaw prohibits littering in FedSpace.  A fine of 500 credits is levied.\nCargo jettisoned.\n",
         1000, -5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.says);
        player_rec& p = zed();
        p.sector = r.sector;
        p.credits = r.credits;
        p.alignment = 0;
        p.cargo[0] = 5;
        p.cargo[2] = 7;
        p.colonists = r.colonists;
        EXPECT_EQ(run(cmd_jettison, r.answer), r.says);
        const bool dumped = r.answer[0] == 'Y';
        // Cargo and colonists go together or not at all: answering No with 100 colonists leaves 5
        // + 7 + 100 = 112.
        EXPECT_EQ(p.cargo[0] + p.cargo[2] + p.colonists, dumped ? 0 : 12 + r.colonists);
        EXPECT_EQ(p.credits, r.credits_after);
        EXPECT_EQ(p.alignment, r.alignment_after);
    }
}

}  // namespace
