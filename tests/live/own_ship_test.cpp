// Screens that stay true while other nodes act: a trader whose ship another node
// destroys reads where his pod went and gets a prompt with his new sector (also
// when a global command was open at the prompt), and the loss of the pod ends his
// call at once; sector notices from before he came to a sector are not shown as
// news of it.
#include <gtest/gtest.h>

#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "rules/rules.h"
#include "support/door_game.h"
#include "support/game_records.h"
#include "support/session_driver.h"

namespace {

constexpr int victim_idx = 0;
constexpr int raider_idx = 1;

// A sector outside FedSpace whose every lane leads outside FedSpace too, so that
// an escape pod lands where it may be attacked again; of those the one with the
// most lanes, so that the pod's ten draws of a lane all but surely find one.
int32_t open_sector(const door_game& g) {
    int32_t found = 0;
    g.read([&] {
        auto open_space = [](int32_t s) { return s > 10 && s != db.hdr.stardock_sector; };
        for (int32_t s = 11; s <= db.hdr.num_sectors; s++) {
            if (!open_space(s) || nwarps(s) == 0) continue;
            bool all_open = true;
            for (int32_t w : db.sectors[s].warps)
                if (w != 0 && !open_space(w)) all_open = false;
            if (all_open && (found == 0 || nwarps(s) > nwarps(found))) found = s;
        }
    });
    EXPECT_NE(found, 0);
    return found;
}

player_rec trader(const door_game& g, int idx) {
    player_rec p{};
    g.read([&] { p = db.players[idx]; });
    return p;
}

void enter(caller& c, const door_game& g, const std::string& alias, int node) {
    start_caller(c, g, alias + " Caller", alias, node);
    door_to_prompt(c);
}

// The raider attacks the only ship in his sector with 200 fighters: against 100
// shields and nothing else that is a strength of 170 to 230, enough to win and
// too little for the target to slip away.
void raid(caller& raider) {
    type(raider, "A");
    ASSERT_TRUE(see(raider, "Attack Victim? ")) << raider.screen();
    type(raider, "Y");
    ASSERT_TRUE(see(raider, "How many fighters do you wish to use")) << raider.screen();
    type(raider, "200\r");
    ASSERT_TRUE(see(raider, "You destroy Victim's defences")) << raider.screen();
    ASSERT_TRUE(see(raider, "(?=Help)? ")) << raider.screen();
}

TEST(OwnShip, a_ship_destroyed_by_another_node_shows_the_pod_and_its_sector_and_the_pod_lost_ends_the_call) {
    door_game g;
    const int32_t here = open_sector(g);
    g.edit([&] {
        player_rec& v = door_ready_trader(victim_idx, "Victim", here);
        v.shields = 100;
        player_rec& r = door_ready_trader(raider_idx, "Raider", here);
        r.fighters = 1000;
        db_dirty_pl(victim_idx);
        db_dirty_pl(raider_idx);
    });
    caller victim, raider;
    enter(victim, g, "Victim", 1);
    enter(raider, g, "Raider", 2);

    raid(raider);
    ASSERT_TRUE(see(victim, "Your ship was destroyed by Raider!")) << victim.screen();
    const player_rec pod = trader(g, victim_idx);
    ASSERT_EQ(pod.ship_type, 0);
    ASSERT_NE(pod.sector, here) << "the pod found no lane";
    const std::string pod_sector = std::to_string(pod.sector);
    ASSERT_TRUE(see(victim, "You escape in your Escape Pod to sector " + pod_sector + ".\n")) << victim.screen();
    // The prompt below the news is the one of his new sector.
    ASSERT_TRUE(see(victim, "Command [TL=")) << victim.screen();
    ASSERT_TRUE(see(victim, "]:[" + pod_sector + "] (?=Help)? ")) << victim.screen();

    // The raider follows the pod; a pod with 100 shields cannot slip away either.
    type(raider, pod_sector + "\r");
    ASSERT_TRUE(see(raider, "]:[" + pod_sector + "] (?=Help)? ")) << raider.screen();
    ASSERT_TRUE(see(victim, "Raider warps into the sector")) << victim.screen();
    g.edit([&] {
        db.players[victim_idx].shields = 100;
        db_dirty_pl(victim_idx);
    });
    raid(raider);

    // Without a key from him, the call ends with his death.
    ASSERT_TRUE(see(victim, "Your ship was destroyed by Raider!")) << victim.screen();
    ASSERT_TRUE(see(victim, "You have been killed.  Your spirit drifts back toward Sol...\n")) << victim.screen();
    ASSERT_TRUE(see(victim, "Safe travels, trader.")) << victim.screen();
    EXPECT_EQ(node_wait_exit(victim.node), 0);
    const player_rec dead = trader(g, victim_idx);
    EXPECT_TRUE(dead.dead);
    EXPECT_EQ(dead.online, 0);
    EXPECT_EQ(dead.sector, 1);
    EXPECT_EQ(strip_ansi(victim.node.out).find("(?=Help)? ", victim.seen), std::string::npos);
    door_quit(raider);
}

TEST(OwnShip, the_prompt_after_a_global_command_during_which_the_ship_was_destroyed_names_the_pods_sector) {
    door_game g;
    const int32_t here = open_sector(g);
    g.edit([&] {
        player_rec& v = door_ready_trader(victim_idx, "Victim", here);
        v.shields = 100;
        player_rec& r = door_ready_trader(raider_idx, "Raider", here);
        r.fighters = 1000;
        db_dirty_pl(victim_idx);
        db_dirty_pl(raider_idx);
    });
    caller victim, raider;
    enter(victim, g, "Victim", 1);
    enter(raider, g, "Raider", 2);

    // The victim opens the comm-link from the command prompt and is writing.
    type(victim, "`");
    ASSERT_TRUE(see(victim, "a blank line ends it.\n> ")) << victim.screen();
    raid(raider);
    ASSERT_TRUE(see(victim, "Your ship was destroyed by Raider!")) << victim.screen();
    const player_rec pod = trader(g, victim_idx);
    ASSERT_NE(pod.sector, here) << "the pod found no lane";
    const std::string pod_sector = std::to_string(pod.sector);
    ASSERT_TRUE(see(victim, "You escape in your Escape Pod to sector " + pod_sector + ".\n")) << victim.screen();
    ASSERT_TRUE(see(victim, "> ")) << victim.screen();
    // Closing the comm-link brings back the command prompt of the pod's sector.
    type(victim, "\r");
    ASSERT_TRUE(see(victim, "Transmission ended.\n")) << victim.screen();
    ASSERT_TRUE(see(victim, "Command [TL=")) << victim.screen();
    ASSERT_TRUE(see(victim, "]:[" + pod_sector + "] (?=Help)? ")) << victim.screen();
    door_quit(victim);
    door_quit(raider);
}

TEST(OwnShip, notices_posted_before_a_trader_came_to_a_sector_are_not_shown_as_news_of_it) {
    door_game g;
    int32_t from = 0, to = 0;
    g.read([&] {
        for (int32_t s = 11; s <= db.hdr.num_sectors && !to; s++)
            for (int32_t w : db.sectors[s].warps)
                if (w > 10 && w != db.hdr.stardock_sector && s != db.hdr.stardock_sector) {
                    from = s;
                    to = w;
                    break;
                }
    });
    ASSERT_NE(to, 0);
    g.edit([&] {
        door_ready_trader(0, "Mover", from);
        db_dirty_pl(0);
    });
    caller mover;
    enter(mover, g, "Mover", 1);

    // Another node's comings and goings in the sector ahead, still on their way to
    // the mover when he warps in: the door shows events at its next wait for a key.
    auto post = [&](const char* text) {
        g.edit([&] { evt_post(evt_sector, to, 0, "%s", text); });
    };
    post("Ghost warps into the sector in the Scout.");
    post("Ghost warps out of the sector.");
    type(mover, std::to_string(to) + "\r");
    ASSERT_TRUE(see(mover, "]:[" + std::to_string(to) + "] (?=Help)? ")) << mover.screen();

    // What happens there after his arrival he sees; it comes after the ghost's.
    post("Fence warps into the sector in the Scout.");
    ASSERT_TRUE(see(mover, "Fence warps into the sector in the Scout.")) << mover.screen();
    EXPECT_EQ(strip_ansi(mover.node.out).find("Ghost"), std::string::npos) << strip_ansi(mover.node.out);
    door_quit(mover);
}

}  // namespace
