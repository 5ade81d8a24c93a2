// A small game for the rules tests: tables made by the database engine in a
// temporary directory (so the dirty marks exist), filled in memory, and a capture
// of what the trader at the keyboard is told.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "db/db.h"
#include "platform/platform.h"
#include "rules/rules.h"
#include "session/session.h"
#include "term/term.h"
#include "support/temp_game.h"

// What the caller's connection receives, as plain text (no colours).
struct screen_capture {
    int fds[2] = {-1, -1};
    term_cfg saved = tcfg;

    screen_capture() {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) ADD_FAILURE() << "socketpair";
        tcfg.ansi = 0;
        tcfg.local_echo = 0;
        if (comm_open(2, fds[0], 38400) != 0) ADD_FAILURE() << "comm_open";
    }
    ~screen_capture() {
        comm_close();
        close(fds[0]);
        close(fds[1]);
        tcfg = saved;
    }
    // Everything received since the last take, CR LF turned into "\n".
    std::string take() {
        std::string out;
        char buf[4096];
        for (;;) {
            ssize_t n = recv(fds[1], buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        std::string text;
        for (char c : out)
            if (c != '\r') text += c;
        return text;
    }
};

// 20 sectors (StarDock in 15), 6 trader slots, 8 planet slots, 4 corporations,
// left open in this process.
class small_game : public ::testing::Test {
protected:
    temp_game_dir dir;

    void SetUp() override {
        small_game_sizes sz;
        sz.corps = 4;
        ASSERT_EQ(make_small_game(dir.path, sz), 0);
        db.hdr.stardock_sector = 15;
        me = -1;
    }
    void TearDown() override {
        db_close();
        me = -1;
    }

    player_rec& trader(int idx, const char* alias, int32_t corp = 0) {
        player_rec& p = db.players[idx];
        p = player_rec{};
        p.in_use = 1;
        str_ncpy(p.alias, alias, sizeof p.alias);
        p.corp = corp;
        p.ship_type = 1;
        return p;
    }
    corp_rec& corp(int32_t n, const char* name) {
        corp_rec& c = db.corps[n];
        c = corp_rec{};
        c.in_use = 1;
        str_ncpy(c.name, name, sizeof c.name);
        return c;
    }
    planet_rec& planet(int idx, int32_t sector) {
        planet_rec& p = db.planets[idx];
        p = planet_rec{};
        p.in_use = 1;
        p.sector = sector;
        return p;
    }
};
