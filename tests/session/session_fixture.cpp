// Shared pieces of the session tests.
#include "session/session_fixture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "db/db.h"
#include "platform/platform.h"

namespace {

void write_file(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

}  // namespace

game_dir::game_dir(int max_players) {
    char tmpl[] = "/tmp/zq64-session-XXXXXX";
    char* made = mkdtemp(tmpl);
    if (!made) {
        ADD_FAILURE() << "cannot make a temporary directory";
        return;
    }
    path = made;
    write_file(path + "/ZQ64.CFG",
               "Sectors = 100\r\nMaxPlayers = " + std::to_string(max_players) + "\r\n");
    // The maintenance mode creates the universe without a caller.
    std::string out, err;
    int rc = run_zq64({"DATA=" + path, "MAINT"}, &out, &err);
    if (rc != 0) ADD_FAILURE() << "creating the game failed: " << rc << "\n" << err;
}

game_dir::~game_dir() {
    if (!path.empty()) std::filesystem::remove_all(path);
}

std::string caller::screen() const {
    std::string all = strip_ansi(node.out);
    return seen < all.size() ? all.substr(seen) : std::string();
}

caller::~caller() {
    if (node.pid > 0) {
        node_hangup(node);
        node_wait_exit(node, 5000);
    }
    node_hangup(node);
}

void start_caller(caller& c, const game_dir& g, const std::string& real_name, const std::string& alias,
                  int node, int minutes, int security) {
    std::string drop_dir = g.path + "/node" + std::to_string(node);
    std::filesystem::create_directories(drop_dir);
    // The handle on line 2 is overridden by -H; the caller's node is line 11.
    write_door32(drop_dir, 0, real_name, alias, node, minutes, security);
    c.node = node_start({"-D", drop_dir + "/DOOR32.SYS", "DATA=" + g.path, "-NOLOCAL"});
    c.seen = 0;
}

bool see(caller& c, std::string_view text, int timeout_ms) {
    int waited = 0;
    for (;;) {
        std::string all = strip_ansi(c.node.out);
        size_t at = all.find(text, c.seen);
        if (at != std::string::npos) {
            c.seen = at + text.size();
            return true;
        }
        if (waited >= timeout_ms || c.node.fd < 0) return false;
        node_drain(c.node, 20);
        waited += 20;
    }
}

std::string settle(caller& c, int ms) {
    node_drain(c.node, ms);
    return c.screen();
}

void type(caller& c, std::string_view keys) { node_send(c.node, keys); }

void register_to_prompt(caller& c, const std::string& alias, const std::string& ship) {
    ASSERT_TRUE(see(c, "What alias would you like to use in the game?")) << c.screen();
    type(c, alias + "\r");
    ASSERT_TRUE(see(c, "What do you want to name your ship?")) << c.screen();
    type(c, ship + "\r");
    ASSERT_TRUE(see(c, "Registration complete")) << c.screen();
    ASSERT_TRUE(see(c, "[Pause]")) << c.screen();
    type(c, " ");
    welcome_to_prompt(c);
}

void welcome_to_prompt(caller& c) {
    ASSERT_TRUE(see(c, "turns left today.")) << c.screen();
    ASSERT_TRUE(see(c, "[Pause]")) << c.screen();
    type(c, " ");
    ASSERT_TRUE(see(c, "(?=Help)? ")) << c.screen();
}

int quit_and_exit(caller& c) {
    type(c, "Q");
    EXPECT_TRUE(see(c, "Are you sure you want to leave the game?")) << c.screen();
    type(c, "Y");
    EXPECT_TRUE(see(c, "Safe travels, trader.")) << c.screen();
    return node_wait_exit(c.node);
}

void edit_trader(const game_dir& g, int idx, const std::function<void(player_rec&)>& edit) {
    ASSERT_EQ(db_open(g.path.c_str()), 0);
    db_lock();
    edit(db.players[idx]);
    db_dirty_pl(idx);
    db_unlock();
    db_close();
}

game_hdr read_header(const game_dir& g) {
    game_hdr h{};
    EXPECT_EQ(db_open(g.path.c_str()), 0);
    h = db.hdr;
    db_close();
    return h;
}

player_rec read_trader(const game_dir& g, int idx) {
    player_rec p{};
    EXPECT_EQ(db_open(g.path.c_str()), 0);
    if (idx >= 0 && idx < db.hdr.max_players) p = db.players[idx];
    db_close();
    return p;
}

int day_number(int days_ago) {
    int y = 0, m = 0, d = 0;
    plat_localtime(plat_now() - days_ago * 86400, &y, &m, &d, nullptr, nullptr, nullptr);
    return y * 10000 + m * 100 + d;
}
