// Devices used on other sectors: the Photon Missile's disruption and how long
// it shields an arriving ship, the Mine Disrupter's clearing, and the Ether
// Probe's charting up to where it arrives or falls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "combat/combat.h"
#include "combat/combat_fixture.h"
#include "db/sidefiles.h"
#include "support/seams.h"

namespace {

// The tests place the pilot, trader 0, beside or some way from a target sector, queue his answers
// and run the device's command. What is left in the sector and aboard shows the result. The lanes
// run from east (13) through the hub (12) and beyond (16) to far_end (17), and island (15) cannot
// be reached.
class Devices : public combat_game {
protected:
    static constexpr int32_t miner = 3;
    // Owners are stored as index plus one, so the miner's fields and fighters carry the number 4.
    static constexpr int32_t miner_code = miner + 1;

    void SetUp() override {
        combat_game::SetUp();
        trader(miner, "Miner", island);
        // A port adds its name to the probe's report, so clearing them all keeps the expected text
        // under each test's control.
        for (int32_t s = 1; s <= db.hdr.num_sectors; s++) sector(s).port_class = -1;  // no ports unless laid
        expl_load(0);
    }
    player_rec& pilot(int32_t in) {
        player_rec& p = trader(0, "Pilot", in);
        // Enough to come through the mine hits in these tests, so that a loss shows as a lower
        // number and not as a lost ship.
        p.shields = 10000;
        return p;
    }
};

// A wrong target, a zero or an empty answer must cost nothing. Every row carries one of each
// device, so a command that spends the wrong one is noticed too.
TEST_F(Devices, devices_refused_use_nothing) {
    struct row {
        const char* name;
        void (*command)();
        int32_t in;
        const char* keys;
        const char* says;  // the whole screen after the prompt
    };
    const std::vector<row> rows = {
        {"photon, not adjacent", cmd_photon, east, "17\r", "That sector is not adjacent.\n"},
        {"photon, zero", cmd_photon, east, "0\r", ""},
        {"photon, empty", cmd_photon, east, "\r", ""},
        {"photon into FedSpace", cmd_photon, 1, "2\r", "The Federation would not take kindly to that.\n"},
        {"disrupter, not adjacent", cmd_disruptor, east, "-12\r", "That sector is not adjacent.\n"},
        {"probe to its own sector", cmd_probe, east, "13\r", "No route.\n"},
        {"probe, no course", cmd_probe, east, "15\r", "No route.\n"},
        {"probe beyond the universe", cmd_probe, east, "999999\r", "No route.\n"},
        {"probe, empty", cmd_probe, east, "\r", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        player_rec& p = pilot(r.in);
        p.photons = p.disrupters = p.probes = 1;
        type(r.keys);
        r.command();
        const std::string seen = screen();
        const size_t asked = seen.find("? ");
        ASSERT_NE(asked, std::string::npos) << seen;
        // Cuts off the question and the typed answer, up to the end of that line; what remains is
        // the reply alone.
        EXPECT_EQ(seen.substr(seen.find('\n', asked) + 1), r.says);
        // One of each was aboard, so 3 means that none was spent.
        EXPECT_EQ(p.photons + p.disrupters + p.probes, 3);
        EXPECT_EQ(sector(hub).photon_until, 0);
    }
    // Without the device there is no question at all.
    player_rec& p = pilot(east);
    struct none {
        void (*command)();
        const char* says;
    };
    for (none n : {none{cmd_photon, "You have no Photon Missiles.\n"},
                   none{cmd_disruptor, "You have no Mine Disrupters.\n"},
                   none{cmd_probe, "You have no Ether Probes.\n"}}) {
        // No keys are queued, because the command must answer without asking.
        n.command();
        EXPECT_EQ(screen(), n.says);
    }
    EXPECT_EQ(p.photons + p.disrupters + p.probes, 0);
}

TEST_F(Devices, a_photon_lets_a_ship_pass_mines_and_fighters_until_it_expires) {
    player_rec& p = pilot(east);
    p.photons = 2;
    sector_rec& s = sector(hub);
    s.armids = 40;
    s.armid_owner = miner_code;
    s.fighters = 500;
    s.fig_owner = miner_code;
    s.fig_mode = fig_defensive;
    // Time moves only when the test says so, which lets it stand on the exact second at which the
    // disruption ends.
    test_clock clock;
    const int32_t fired = plat_now();
    // A disruption still running from an earlier missile is restarted, not extended.
    s.photon_until = fired + 1000;
    save();

    const int32_t seq = db.hdr.evt_seq;
    type("12\r");
    cmd_photon();
    EXPECT_EQ(screen(),
              "Fire the Photon Missile into which adjacent sector? 12\n"
              "The missile detonates in sector 12.\nDefences there are down for 20 seconds - move fast!\n");
    EXPECT_EQ(p.photons, 1);
    EXPECT_EQ(s.photon_until, fired + 20);
    EXPECT_EQ(events(evt_sector, hub, seq),
              std::vector<std::string>{"A Photon Missile detonates in the sector!  Systems are offline!"});
    const int32_t until = s.photon_until;
    db_close();  // what was written is what another node reads
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_EQ(db.players[0].photons, 1);
    EXPECT_EQ(db.sectors[hub].photon_until, until);

    // Arriving in the last second of the disruption: nothing fires, nothing is spent.
    clock.advance(19);
    // Taken afresh, since the database was closed and opened again after p was set.
    player_rec& q = db.players[0];
    q.sector = hub;
    // At fired + 19 the disruption still holds. A return of 0 means that nothing stopped the ship.
    EXPECT_EQ(enter_sector_hazards(hub, east), 0);
    EXPECT_EQ(screen(), "");
    EXPECT_EQ(db.sectors[hub].armids, 40);
    EXPECT_EQ(db.sectors[hub].fighters, 500);
    EXPECT_EQ(q.shields, 10000);

    // The same arrival once the missile's seconds have run out.
    clock.advance(1);
    q.sector = hub;
    // Answers the fighters who block the way; the return of 1 shows that the arrival did not go
    // through undisturbed.
    type("R");
    EXPECT_EQ(enter_sector_hazards(hub, east), 1);
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "Armid mines detonate against your hull!")) << seen;
    EXPECT_TRUE(has(seen, "block your way")) << seen;
    // How many mines go off is not fixed here, so the test asks only for fewer mines and weaker
    // shields.
    EXPECT_LT(db.sectors[hub].armids, 40);
    EXPECT_LT(q.shields, 10000);
}

// Fields below 100 Armids or 20 Limpets go whole without a draw; from those sizes on, a random
// number is cleared, but never more than there are.
TEST_F(Devices, a_disrupter_clears_small_fields_whole_and_part_of_large_ones_whoever_owns_them) {
    struct row {
        int32_t armids, limpets;
        int32_t armid_owner;
        std::vector<int32_t> draws;  // Armids from 50..150, then Limpets from 10..40
        int32_t armids_gone, limpets_gone;
    };
    // The first row is just below both limits and the last exactly on them, where drawing begins.
    // In the fifth row 150 is drawn against 120 Armids, so 120 go, while 10 of 30 Limpets go. The
    // sixth leaves 90 Armids and a single Limpet.
    const std::vector<row> rows = {
        {99, 19, miner_code, {}, 99, 19},
        {0, 0, 0, {}, 0, 0},
        {500, 0, 1 /* the pilot's own */, {50}, 50, 0},
        {500, 0, 1, {150}, 150, 0},
        {120, 30, miner_code, {150, 10}, 120, 10},
        {150, 41, miner_code, {60, 40}, 60, 40},
        {100, 20, miner_code, {100, 20}, 100, 20},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.armids << " Armids, " << r.limpets << " Limpets");
        player_rec& p = pilot(east);
        p.disrupters = 1;
        sector_rec& s = sector(hub);
        s.armids = r.armids;
        s.armid_owner = r.armid_owner;
        s.limpets = r.limpets;
        s.limpet_owner = r.limpets ? miner_code : 0;
        scripted_draws draws({});  // put back at the end of the row
        // A row with one kind of mine scripts one number, since an empty field draws nothing.
        rnd_script(r.draws);
        type("12\r");
        cmd_disruptor();
        EXPECT_EQ(screen(), "Launch the Mine Disrupter into which adjacent sector? 12\nThe disrupter clears " +
                                std::string(commas(r.armids_gone)) + " Armid and " + commas(r.limpets_gone) +
                                " Limpet mines from sector 12.\n");
        // Every scripted number must have been used, which proves that a field of exactly 100 or
        // 20 does draw.
        EXPECT_EQ(draws.left(), 0);
        EXPECT_EQ(p.disrupters, 0);
        EXPECT_EQ(s.armids, r.armids - r.armids_gone);
        EXPECT_EQ(s.limpets, r.limpets - r.limpets_gone);
        // A field cleared to nothing loses its owner; a remainder keeps the one it had.
        EXPECT_EQ(s.armid_owner, s.armids ? r.armid_owner : 0);
        EXPECT_EQ(s.limpet_owner, s.limpets ? miner_code : 0);
    }
}

// The probe goes 13, 12, 16, 17 and charts each sector as it enters. Hostile fighters end the
// trip, but the sector where they stand has been entered and is charted.
TEST_F(Devices, a_probe_charts_its_course_until_it_arrives_or_is_shot_down) {
    sector(hub).port_class = 1;
    str_ncpy(sector(hub).port_name, "Hub Exchange", sizeof sector(hub).port_name);
    // Class 0 is reported by its name alone, while the class 1 port in the hub also gets the word
    // port and its trading code.
    sector(beyond).port_class = 0;
    str_ncpy(sector(beyond).port_name, "Outer Works", sizeof sector(beyond).port_name);
    sector(far_end).port_class = 3;
    // A destroyed port is not reported: the expected line for sector 17 names none, although class
    // and name are still set.
    sector(far_end).port_destroyed = 1;
    str_ncpy(sector(far_end).port_name, "Ruin", sizeof sector(far_end).port_name);
    struct row {
        const char* name;
        int32_t fighters;   // in beyond, the second sector entered
        int32_t fig_owner;
        bool disrupted;
        std::string says;
        bool far_end_charted;
    };
    const std::string to_beyond = "Probe entering sector 12 - port Hub Exchange (BBS)\n"
                                  "Probe entering sector 16 - Outer Works\n";
    const std::vector<row> rows = {
        {"nobody in the way", 0, 0, false,
         to_beyond + "Probe entering sector 17\nThe probe reaches its destination and self-destructs.\n", true},
        {"the pilot's own fighters", 300, 1, false,
         to_beyond + "Probe entering sector 17\nThe probe reaches its destination and self-destructs.\n", true},
        {"hostile fighters", 1200, miner_code, false, to_beyond + "The probe is destroyed by 1,200 fighters!\n", false},
        {"hostile fighters under a photon", 5, miner_code, true, to_beyond + "The probe is destroyed by 5 fighters!\n",
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Forgets what the previous row charted, or a probe shot down early would seem to have
        // reached far_end.
        expl_clear(0);
        player_rec& p = pilot(east);
        p.probes = 2;
        sector(beyond).fighters = r.fighters;
        sector(beyond).fig_owner = r.fig_owner;
        // A disruption lets a ship pass, but not a probe: in the last row 5 fighters still shoot
        // it down.
        sector(beyond).photon_until = r.disrupted ? plat_now() + 100 : 0;
        sector(hub).armids = 500;  // mines never touch a probe
        sector(hub).armid_owner = miner_code;
        save();
        type("17\r");
        cmd_probe();
        EXPECT_EQ(screen(), "Send the probe to which sector? 17\n" + r.says);
        // The probe is spent whether it arrives or falls.
        EXPECT_EQ(p.probes, 1);
        EXPECT_EQ(expl_get(0, hub), 1);
        EXPECT_EQ(expl_get(0, beyond), 1);
        // Charted only if the probe got past the fighters in beyond.
        EXPECT_EQ(expl_get(0, far_end), r.far_end_charted ? 1 : 0);
        EXPECT_EQ(expl_get(0, east), 0);  // where it started is not its to chart
        EXPECT_EQ(sector(hub).armids, 500);
    }
}

}  // namespace
