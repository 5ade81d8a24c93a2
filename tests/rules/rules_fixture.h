// A small game for the rules tests: tables made by the database engine in a
// temporary directory (so the dirty marks exist), filled in memory, and a capture
// of what the trader at the keyboard is told.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/db.h"
#include "platform/platform.h"
#include "rules/rules.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "term/term.h"
#include "support/game_records.h"
#include "support/screen_capture.h"
#include "support/temp_game.h"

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
        session_reset();
    }
    void TearDown() override {
        db_close();
        session_reset();
    }

    player_rec& trader(int idx, const char* alias, int32_t corp = 0) {
        player_rec& p = fresh_trader(idx, alias);
        p.corp = corp;
        return p;
    }
    corp_rec& corp(int32_t n, const char* name) { return fresh_corp(n, name); }
    planet_rec& planet(int idx, int32_t sector) { return fresh_planet(idx, sector); }
};
