// Moving through the real door: a caller types a sector number and flies the
// autopilot, and the game files show him where he went.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "db/db.h"
#include "rules/rules.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

namespace {

// Waits for text on the caller's screen (colours removed) after the mark.
bool see(zq_node& n, std::string_view text) {
    for (int waited = 0; waited < 8000; waited += 20) {
        std::string all = strip_ansi(n.out);
        size_t at = all.find(text, n.mark);
        if (at != std::string::npos) {
            n.mark = at + text.size();
            return true;
        }
        if (n.fd < 0) return false;
        node_drain(n, 20);
    }
    return false;
}

std::string screen(const zq_node& n) {
    std::string all = strip_ansi(n.out);
    return n.mark < all.size() ? all.substr(n.mark) : std::string();
}

TEST(NavDoor, a_trader_moves_by_typed_number_and_by_autopilot_and_stays_there) {
    temp_game_dir dir;
    {
        FILE* f = fopen(dir.file("ZQ64.CFG").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("Sectors = 100\r\nMaxPlayers = 10\r\n", f);
        fclose(f);
    }
    std::string out, err;
    ASSERT_EQ(run_zq64({"DATA=" + dir.path, "MAINT"}, &out, &err), 0) << err;

    std::string drop = dir.path + "/node1";
    std::filesystem::create_directories(drop);
    write_door32(drop, 0, "Nora Vance", "Nora", 1, 60);
    zq_node n = node_start({"-D", drop + "/DOOR32.SYS", "DATA=" + dir.path, "-NOLOCAL"});
    n.mark = 0;
    ASSERT_TRUE(see(n, "What alias would you like to use in the game?")) << screen(n);
    node_send(n, "Nora\r");
    ASSERT_TRUE(see(n, "What do you want to name your ship?")) << screen(n);
    node_send(n, "Wanderer\r");
    ASSERT_TRUE(see(n, "[Pause]")) << screen(n);
    node_send(n, " ");
    ASSERT_TRUE(see(n, "turns left today.")) << screen(n);
    ASSERT_TRUE(see(n, "[Pause]")) << screen(n);
    node_send(n, " ");
    ASSERT_TRUE(see(n, "(?=Help)? ")) << screen(n);

    // Sol's lanes lead to 2..7; 8 and 9 hang below the FedSpace ring.
    node_send(n, "2\r");
    ASSERT_TRUE(see(n, "Warping to Sector 2\n\nSector  : 2 in The Federation.")) << screen(n);
    ASSERT_TRUE(see(n, "(?=Help)? ")) << screen(n);
    node_send(n, "M");
    ASSERT_TRUE(see(n, "To which sector? [1] ")) << screen(n);
    node_send(n, "9\r");
    ASSERT_TRUE(see(n, "The shortest path (2 hops, ")) << screen(n);
    ASSERT_TRUE(see(n, "Engage the Autopilot?")) << screen(n);
    node_send(n, "E");
    ASSERT_TRUE(see(n, "Auto Warping to Sector 8\nAuto Warping to Sector 9\n\nArriving at your destination.")) << screen(n);
    ASSERT_TRUE(see(n, "(?=Help)? ")) << screen(n);

    node_send(n, "Q");
    ASSERT_TRUE(see(n, "Are you sure you want to leave the game?")) << screen(n);
    node_send(n, "Y");
    EXPECT_EQ(node_wait_exit(n), 0);

    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    int idx = find_player("Nora");
    ASSERT_GE(idx, 0);
    EXPECT_EQ(db.players[idx].sector, 9);
    EXPECT_EQ(db.players[idx].prev_sector, 8);
    db_close();
}

}  // namespace
