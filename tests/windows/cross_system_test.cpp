// Games carried between the Linux and the Windows build: the game files are the
// same bytes on both. scripts/dev windows runs the steps in order, on the game
// directories ZQ64_CROSS_GAME and ZQ64_CROSS_GAME_WIN (each in the running
// system's own path form):
//   made_on_linux      (Linux)   a universe made, Linus registers and flies to 2
//   played_on_windows  (Windows) Linus is found where he flew, logs in (on Windows
//                                itself; Wine cannot hand a socket over), is moved on
//                                to 3 through the Windows file layer, maintenance
//                                runs; a second universe is made by the Windows build
//   back_on_linux      (Linux)   Linus is found in 3 and logs in; maintenance runs;
//                                Billy registers in the Windows-made game and plays
// Without the variables the steps are skipped: each needs the one before it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/db.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "support/door_game.h"
#include "support/session_driver.h"
#ifdef _WIN32
#include "win_child.h"
#endif

namespace {

std::string cross_dir(const char* var = "ZQ64_CROSS_GAME") {
    const char* d = std::getenv(var);
    return d ? d : "";
}

bool under_wine() {
#ifdef _WIN32
    return running_under_wine();
#else
    return false;
#endif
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
    register_to_prompt(c, name, "Ship", 20000);
    type(c, "2\r");
    ASSERT_TRUE(see(c, "Sector  : 2 in The Federation.")) << c.screen();
    ASSERT_TRUE(see(c, "(?=Help)? ")) << c.screen();
    door_quit(c);
}

// A trader made on the other system is found where he was.
void finds(const std::string& dir, const std::string& name, int32_t sector) {
    ASSERT_EQ(db_open(dir.c_str()), 0);
    int i = find_player(name.c_str());
    ASSERT_GE(i, 0) << name;
    EXPECT_EQ(db.players[i].sector, sector);
    EXPECT_EQ(db.players[i].online, 0);
    EXPECT_EQ(field_str(db.players[i].ship_name), "Ship");
    db_close();
}

void logs_in(const std::string& dir, const std::string& name, int node) {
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
    const std::string dir = cross_dir(), made_here = cross_dir("ZQ64_CROSS_GAME_WIN");
    if (dir.empty() || made_here.empty()) GTEST_SKIP() << "ZQ64_CROSS_GAME(_WIN) not set";
    finds(dir, "Linus", 2);
    if (!under_wine()) logs_in(dir, "Linus", 1);
    ASSERT_EQ(db_open(dir.c_str()), 0);
    db_lock();
    const int i = find_player("Linus");
    db.players[i].prev_sector = db.players[i].sector;
    db.players[i].sector = 3;
    db_dirty_pl(i);
    db_unlock();
    db_close();
    maintenance(dir);

    const std::string cfg = "Sectors = 100\r\nMaxPlayers = 10\r\nFerrengi = 0\r\nAliens = 0\r\n";
    ASSERT_TRUE(write_file_bytes(made_here + "/ZQ64.CFG", std::vector<unsigned char>(cfg.begin(), cfg.end())));
    maintenance(made_here);
}

TEST(cross_system, back_on_linux) {
    const std::string dir = cross_dir(), made_on_windows = cross_dir("ZQ64_CROSS_GAME_WIN");
    if (dir.empty() || made_on_windows.empty()) GTEST_SKIP() << "ZQ64_CROSS_GAME(_WIN) not set";
    finds(dir, "Linus", 3);
    logs_in(dir, "Linus", 1);
    maintenance(dir);
    register_and_move(made_on_windows, "Billy", 2);
    finds(made_on_windows, "Billy", 2);
}
