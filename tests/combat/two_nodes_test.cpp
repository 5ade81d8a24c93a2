// Two traders on two real nodes of one game: one leaves toll fighters and mines,
// the other arrives, pays or fights, loses his ship to the mines, then his pod, and
// is refused until tomorrow; the owner reads every notice live at his prompt.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "combat/combat.h"
#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "rules/rules.h"
#include "session/session.h"
#include "support/door_game.h"
#include "support/session_driver.h"
#include "term/term.h"

namespace {

constexpr int owner_idx = 0;   // registers first
constexpr int victim_idx = 1;  // registers second

// The game of support/door_game.h (no non-player traders, every hazard cleared),
// read back record by record.
struct arena : door_game {
    player_rec trader(int idx) const {
        EXPECT_EQ(db_open(path.c_str()), 0);
        player_rec p = db.players[idx];
        db_close();
        return p;
    }
    sector_rec sector(int32_t s) const {
        EXPECT_EQ(db_open(path.c_str()), 0);
        sector_rec r = db.sectors[s];
        db_close();
        return r;
    }
};

// Three sectors out of FedSpace with lanes from the first to the second and from
// the second to the third: where the victim waits, the toll, the minefield.
struct lane3 {
    int32_t start = 0, toll = 0, mines = 0;
};

lane3 find_lanes(const arena& g) {
    lane3 l;
    EXPECT_EQ(db_open(g.path.c_str()), 0);
    auto open_space = [](int32_t s) { return s > 10 && s != db.hdr.stardock_sector; };
    for (int32_t z = 11; z <= db.hdr.num_sectors && !l.toll; z++) {
        if (!open_space(z)) continue;
        for (int32_t y = 11; y <= db.hdr.num_sectors && !l.toll; y++) {
            if (y == z || !open_space(y) || !warp_exists(y, z)) continue;
            for (int32_t x : db.sectors[z].warps)
                if (x != 0 && x != y && open_space(x) && nwarps(x) > 0) {
                    l = lane3{y, z, x};
                    break;
                }
        }
    }
    db_close();
    EXPECT_NE(l.toll, 0) << "no three sectors in a row outside FedSpace";
    return l;
}

// Both traders registered; the owner back at his prompt after laying out, with
// the door's own keys, a toll group and a minefield along the lane.
struct setup {
    arena g;
    caller owner;
    lane3 l;

    void lay_out(int32_t toll_fighters) {
        for (const char* name : {"Owner", "Victim"}) {
            caller c;
            door_register(c, g, name, 1);
            door_quit(c);
        }
        l = find_lanes(g);
        g.edit([&] {
            player_rec& p = db.players[owner_idx];
            p.sector = p.prev_sector = l.toll;
            p.fighters = toll_fighters;
            p.armids = 40;
            db_dirty_pl(owner_idx);
        });
        door_start(owner, g, "Owner", 1);
        door_to_prompt(owner);
        const std::string figs = commas(toll_fighters);
        type(owner, "F");
        ASSERT_TRUE(see(owner, "How many fighters do you want defending this sector? [0] ")) << owner.screen();
        type(owner, std::to_string(toll_fighters) + "\r");
        ASSERT_TRUE(see(owner, "charge a (T)oll? ")) << owner.screen();
        type(owner, "T");
        ASSERT_TRUE(see(owner, "Done.  You have 0 fighters aboard and " + figs + " deployed here.")) << owner.screen();
        ASSERT_TRUE(see(owner, "(?=Help)? ")) << owner.screen();
        type(owner, std::to_string(l.mines) + "\r");
        ASSERT_TRUE(see(owner, "Warping to Sector " + std::to_string(l.mines))) << owner.screen();
        ASSERT_TRUE(see(owner, "(?=Help)? ")) << owner.screen();
        type(owner, "H");
        ASSERT_TRUE(see(owner, "(A)rmid or (L)impet mines? ")) << owner.screen();
        type(owner, "A");
        ASSERT_TRUE(see(owner, "(D)eploy or (P)ick up? ")) << owner.screen();
        type(owner, "D");
        ASSERT_TRUE(see(owner, "How many? [40] ")) << owner.screen();
        type(owner, "\r");
        ASSERT_TRUE(see(owner, "Mines deployed.")) << owner.screen();
        ASSERT_TRUE(see(owner, "(?=Help)? ")) << owner.screen();
        const sector_rec t = g.sector(l.toll), m = g.sector(l.mines);
        ASSERT_EQ(t.fighters, toll_fighters);
        ASSERT_EQ(t.fig_mode, 2);
        ASSERT_EQ(t.fig_owner, owner_idx + 1);
        ASSERT_EQ(m.armids, 40);
        ASSERT_EQ(m.armid_owner, owner_idx + 1);
    }
    // The victim waits in the start sector with what the test gives him.
    void victim_at_start(int32_t credits, int32_t fighters) {
        g.edit([&] {
            player_rec& p = db.players[victim_idx];
            p.sector = p.prev_sector = l.start;
            p.credits = credits;
            p.fighters = fighters;
            p.shields = 0;
            db_dirty_pl(victim_idx);
        });
    }
};

TEST(TwoNodes, toll_paid_then_mines_take_the_ship_and_the_pod_until_tomorrow) {
    setup s;
    s.lay_out(1000);
    s.victim_at_start(5000, 0);

    caller v;
    door_start(v, s.g, "Victim", 2);
    door_to_prompt(v);
    const std::string toll = std::to_string(s.l.toll), mines = std::to_string(s.l.mines);

    // The toll: 3 credits a fighter, paid, and the owner hears of the passage.
    type(v, toll + "\r");
    ASSERT_TRUE(see(v, "1,000 toll fighters (Owner) demand 3,000 credits for passage.")) << v.screen();
    ASSERT_TRUE(see(v, "(P)ay the toll, (A)ttack or (R)etreat? ")) << v.screen();
    type(v, "P");
    ASSERT_TRUE(see(v, "The fighters let you pass.")) << v.screen();
    ASSERT_TRUE(see(v, "(?=Help)? ")) << v.screen();
    ASSERT_TRUE(see(s.owner, "Your fighters in sector " + toll + " report Victim entering.")) << s.owner.screen();
    EXPECT_EQ(s.g.sector(s.l.toll).toll_credits, 3000);
    EXPECT_EQ(s.g.trader(victim_idx).credits, 2000);

    // The group goes home, so that nothing but the mines waits on the way back.
    s.g.edit([&] {
        db.sectors[s.l.toll].fighters = 0;
        db.sectors[s.l.toll].fig_owner = 0;
        db_dirty_sec(s.l.toll);
    });

    // Forty mines: at least two go off, and a ship with no shields or fighters is lost.
    type(v, mines + "\r");
    ASSERT_TRUE(see(v, "Armid mines detonate against your hull!")) << v.screen();
    ASSERT_TRUE(see(v, "*** Your ship has been destroyed by Armid mines! ***")) << v.screen();
    ASSERT_TRUE(see(v, "You escape in your Escape Pod to sector ")) << v.screen();
    ASSERT_TRUE(see(v, "(?=Help)? ")) << v.screen();
    ASSERT_TRUE(see(s.owner, "Victim hit your mines in sector " + mines + ".")) << s.owner.screen();
    const player_rec pod = s.g.trader(victim_idx);
    EXPECT_EQ(pod.ship_type, 0);
    EXPECT_EQ(pod.prev_sector, s.l.mines);
    EXPECT_TRUE(warp_exists(s.l.mines, pod.sector) || pod.sector == s.l.mines);

    // Back into the field in the pod: this time it is the end until tomorrow.
    // A pod that landed where no lane leads straight back takes the autopilot.
    type(v, mines + "\r");
    for (int waited = 0; waited < 5000; waited += 50) {
        node_drain(v.node, 50);
        if (v.screen().find("Engage the Autopilot?") != std::string::npos) {
            type(v, "E");
            break;
        }
        if (v.screen().find("Your escape pod is destroyed.") != std::string::npos) break;
    }
    ASSERT_TRUE(see(v, "Your escape pod is destroyed.  You drift into darkness...")) << v.screen();
    ASSERT_TRUE(see(v, "Your spirit will need until tomorrow to find its way back to Sol.")) << v.screen();
    EXPECT_EQ(node_wait_exit(v.node), 0);
    const player_rec dead = s.g.trader(victim_idx);
    EXPECT_TRUE(dead.dead);
    EXPECT_EQ(dead.sector, 1);
    EXPECT_EQ(dead.ship_type, 1);

    caller again;
    door_start(again, s.g, "Victim", 2);
    ASSERT_TRUE(see(again, "Your spirit is still drifting back to Sol after your last demise.")) << again.screen();
    ASSERT_TRUE(see(again, "Come back tomorrow, trader.")) << again.screen();
    ASSERT_TRUE(see(again, "[Pause]")) << again.screen();
    type(again, " ");
    EXPECT_EQ(node_wait_exit(again.node), 0);
    EXPECT_TRUE(s.g.trader(victim_idx).dead);

    door_quit(s.owner);
    ASSERT_EQ(db_open(s.g.path.c_str()), 0);
    static char lines[50][news_entry_size];
    std::string log;
    for (int32_t k = 0, n = news_read(lines, 50, 1); k < n; k++) log += std::string(lines[k]) + "\n";
    db_close();
    EXPECT_NE(log.find("Victim's ship was destroyed by Armid mines."), std::string::npos) << log;
    EXPECT_NE(log.find("Victim was killed by Armid mines."), std::string::npos) << log;
}

TEST(TwoNodes, a_trader_fights_through_toll_fighters_and_the_owner_is_told) {
    setup s;
    s.lay_out(1000);
    s.victim_at_start(0, 2000);

    caller v;
    door_start(v, s.g, "Victim", 2);
    door_to_prompt(v);
    const std::string toll = std::to_string(s.l.toll);
    type(v, toll + "\r");
    ASSERT_TRUE(see(v, "(P)ay the toll, (A)ttack or (R)etreat? ")) << v.screen();
    type(v, "A");
    ASSERT_TRUE(see(v, "There are 1,000 hostile fighters here.")) << v.screen();
    ASSERT_TRUE(see(v, "How many fighters do you wish to use (0-2,000) [2,000]? ")) << v.screen();
    // 2,000 at odds 1:1 strike with 1,700 to 2,300: the group is gone.
    type(v, "\r");
    ASSERT_TRUE(see(v, "You destroy all 1,000 fighters, losing 1,000 of your own.")) << v.screen();
    ASSERT_TRUE(see(v, "(?=Help)? ")) << v.screen();
    ASSERT_TRUE(see(s.owner, "Your fighters in sector " + toll + " report Victim entering.")) << s.owner.screen();
    ASSERT_TRUE(see(s.owner, "Victim destroyed your fighters in sector " + toll + "!")) << s.owner.screen();

    const sector_rec t = s.g.sector(s.l.toll);
    EXPECT_EQ(t.fighters, 0);
    EXPECT_EQ(t.fig_owner, 0);
    const player_rec p = s.g.trader(victim_idx);
    EXPECT_EQ(p.sector, s.l.toll);
    EXPECT_EQ(p.fighters, 1000);
    door_quit(v);
    door_quit(s.owner);
}

}  // namespace
