// One game carried between the Linux and the Windows build: the game files are the
// same bytes on both. scripts/dev windows runs the steps in order on one game
// directory (ZQ64_CROSS_GAME, in each system's own path form):
//   made_on_linux      (Linux)   the universe made, Linus registers and moves to 2
//   played_on_windows  (Windows) Linus is found where he was and logs in; Billy
//                                registers and moves to 2; maintenance runs
//   back_on_linux      (Linux)   Billy is found where he was and logs in; maintenance
// Without the variable the steps are skipped: each needs the one before it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/db.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "support/door_game.h"
#include "support/session_driver.h"

namespace {

std::string cross_dir() {
    const char* d = std::getenv("ZQ64_CROSS_GAME");
    return d ? d : "";
}

void start_on(caller& c, const std::string& dir, const std::string& name, int node) {
    const std::string drop_dir = dir + "/node" + std::to_string(node);
    std::filesystem::create_directories(drop_dir);
    write_door32(drop_dir, 0, name, name, node, 60);
    c.node = node_start({"-D", drop_dir + "/DOOR32.SYS", "DATA=" + dir, "-NOLOCAL"});
    c.seen = 0;
}

void register_and_move(const std::string& dir, const std::string& name, int node) {
    caller c;
    start_on(c, dir, name, node);
    ASSERT_TRUE(see(c, "What alias would you like to use in the game?", 20000)) << c.screen();
    type(c, name + "\r");
    ASSERT_TRUE(see(c, "What do you want to name your ship?")) << c.screen();
    type(c, "Ship\r");
    ASSERT_TRUE(see(c, "[Pause]")) << c.screen();
    type(c, " ");
    door_to_prompt(c);
    type(c, "2\r");
    ASSERT_TRUE(see(c, "Sector  : 2 in The Federation.")) << c.screen();
    ASSERT_TRUE(see(c, "(?=Help)? ")) << c.screen();
    door_quit(c);
}

// A trader made on the other system is found where he was and logs in there.
void finds_and_logs_in(const std::string& dir, const std::string& name, int node) {
    ASSERT_EQ(db_open(dir.c_str()), 0);
    int i = find_player(name.c_str());
    ASSERT_GE(i, 0) << name;
    EXPECT_EQ(db.players[i].sector, 2);
    EXPECT_EQ(db.players[i].online, 0);
    EXPECT_EQ(field_str(db.players[i].ship_name), "Ship");
    db_close();
    caller c;
    start_on(c, dir, name, node);
    door_to_prompt(c);
    door_quit(c);
}

void maintenance(const std::string& dir) {
    std::string out, err;
    EXPECT_EQ(run_zq64({"DATA=" + dir, "MAINT"}, &out, &err), 0) << err;
    EXPECT_NE(out.find("ZQ64: maintenance complete.\n"), std::string::npos) << out;
}

}  // namespace

TEST(cross_system, made_on_linux) {
    const std::string dir = cross_dir();
    if (dir.empty()) GTEST_SKIP() << "ZQ64_CROSS_GAME not set";
    const std::string cfg = "Sectors = 100\r\nMaxPlayers = 10\r\nFerrengi = 0\r\nAliens = 0\r\n";
    ASSERT_TRUE(write_file_bytes(dir + "/ZQ64.CFG", std::vector<unsigned char>(cfg.begin(), cfg.end())));
    maintenance(dir);
    register_and_move(dir, "Linus", 1);
}

TEST(cross_system, played_on_windows) {
    const std::string dir = cross_dir();
    if (dir.empty()) GTEST_SKIP() << "ZQ64_CROSS_GAME not set";
    finds_and_logs_in(dir, "Linus", 1);
    register_and_move(dir, "Billy", 2);
    maintenance(dir);
}

TEST(cross_system, back_on_linux) {
    const std::string dir = cross_dir();
    if (dir.empty()) GTEST_SKIP() << "ZQ64_CROSS_GAME not set";
    finds_and_logs_in(dir, "Billy", 2);
    finds_and_logs_in(dir, "Linus", 1);
    maintenance(dir);
}
