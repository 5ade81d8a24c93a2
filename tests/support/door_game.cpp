// A game played through the real door on several nodes.
#include "support/door_game.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "db/db.h"

door_game::door_game() {
    char tmpl[] = "/tmp/zq64-door-XXXXXX";
    if (!mkdtemp(tmpl)) {
        ADD_FAILURE() << "mkdtemp";
        return;
    }
    path = tmpl;
    FILE* f = fopen((path + "/ZQ64.CFG").c_str(), "wb");
    fputs("Sectors = 100\r\nMaxPlayers = 10\r\nFerrengi = 0\r\nAliens = 0\r\n", f);
    fclose(f);
    maintenance();
    edit([] {
        for (int32_t s = 1; s <= db.hdr.num_sectors; s++) {
            sector_rec& r = db.sectors[s];
            r.navhaz = 0;
            r.fighters = 0;
            r.fig_owner = 0;
            r.armids = r.limpets = 0;
            r.armid_owner = r.limpet_owner = 0;
            db_dirty_sec(s);
        }
    });
}

door_game::~door_game() {
    if (!path.empty()) std::filesystem::remove_all(path);
}

void door_game::edit(const std::function<void()>& change) const {
    ASSERT_EQ(db_open(path.c_str()), 0);
    db_lock();
    change();
    db_unlock();
    db_close();
}

void door_game::read(const std::function<void()>& look) const {
    ASSERT_EQ(db_open(path.c_str()), 0);
    look();
    db_close();
}

void door_game::maintenance() const {
    std::string out, err;
    EXPECT_EQ(run_zq64({"DATA=" + path, "MAINT"}, &out, &err), 0) << err;
}

door_caller::~door_caller() {
    if (node.pid > 0) {
        node_hangup(node);
        node_wait_exit(node, 5000);
    }
}

std::string door_caller::screen() const {
    std::string all = strip_ansi(node.out);
    return seen < all.size() ? all.substr(seen) : std::string();
}

void door_start(door_caller& c, const door_game& g, const std::string& name, int node) {
    const std::string drop = g.path + "/node" + std::to_string(node);
    std::filesystem::create_directories(drop);
    write_door32(drop, 0, name, name, node, 60);
    c.node = node_start({"-D", drop + "/DOOR32.SYS", "DATA=" + g.path, "-NOLOCAL"});
    c.seen = 0;
}

bool door_see(door_caller& c, std::string_view text, int timeout_ms) {
    for (int waited = 0;; waited += 20) {
        const std::string all = strip_ansi(c.node.out);
        const size_t at = all.find(text, c.seen);
        if (at != std::string::npos) {
            c.seen = at + text.size();
            return true;
        }
        if (waited >= timeout_ms || c.node.fd < 0) return false;
        node_drain(c.node, 20);
    }
}

void door_type(door_caller& c, std::string_view keys) { node_send(c.node, keys); }

void door_to_prompt(door_caller& c) {
    ASSERT_TRUE(door_see(c, "turns left today.")) << c.screen();
    ASSERT_TRUE(door_see(c, "[Pause]")) << c.screen();
    door_type(c, " ");
    ASSERT_TRUE(door_see(c, "(?=Help)? ")) << c.screen();
}

void door_register(door_caller& c, const door_game& g, const std::string& name, int node) {
    door_start(c, g, name, node);
    ASSERT_TRUE(door_see(c, "What alias would you like to use in the game?")) << c.screen();
    door_type(c, name + "\r");
    ASSERT_TRUE(door_see(c, "What do you want to name your ship?")) << c.screen();
    door_type(c, "Ship\r");
    ASSERT_TRUE(door_see(c, "[Pause]")) << c.screen();
    door_type(c, " ");
    door_to_prompt(c);
}

void door_quit(door_caller& c) {
    door_type(c, "Q");
    ASSERT_TRUE(door_see(c, "Are you sure you want to leave the game?")) << c.screen();
    door_type(c, "Y");
    EXPECT_EQ(node_wait_exit(c.node), 0);
}
