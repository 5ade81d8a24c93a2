// A small game for the corporation tests: traders and corporations laid by hand,
// the caller's terminal on a socketpair (keys typed ahead, screen read back as
// plain text), and cheap password digests so that many of them cost little.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "corp/corp.h"
#include "db/db.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "session/session_steps.h"
#include "support/game_records.h"
#include "support/screen_capture.h"
#include "support/temp_game.h"
#include "term/term.h"

class corp_game : public ::testing::Test {
protected:
    temp_game_dir dir;
    screen_capture capture;
    uint32_t saved_iterations = corp_pw_iterations;

    static constexpr int32_t here = 12;   // outside FedSpace (1..10, StarDock 11)
    static constexpr int32_t there = 14;

    void SetUp() override {
        small_game_sizes sz;
        sz.sectors = 30;
        ASSERT_EQ(make_small_game(dir.path, sz), 0);
        ASSERT_TRUE(capture.ok);
        start_test_terminal(term_cfg{0, 0, 0, 5, 0});
        corp_pw_iterations = corp_pw_iter_min;
        session_reset();
        me = 0;
    }
    void TearDown() override {
        corp_pw_iterations = saved_iterations;
        db_close();
        session_reset();
    }

    // A trader in a Merchant Cruiser in sector, with the corporation given.
    player_rec& trader(int idx, const char* alias, int32_t sector, int32_t corp = 0) {
        player_rec& p = fresh_trader(idx, alias);
        p.sector = p.prev_sector = sector;
        p.corp = corp;
        return p;
    }
    // Corporation n led by trader index ceo, with password pw in digest form.
    corp_rec& corp(int32_t n, const char* name, int ceo, const char* pw = "Secret") {
        corp_rec& c = fresh_corp(n, name);
        c.ceo = ceo + 1;
        corp_secret s{};
        EXPECT_EQ(corp_pw_make(s, pw), 0);
        corp_pw_store(c, s);
        db.players[ceo].corp = n;
        return c;
    }

    void type(std::string_view keys) const { capture.type(keys); }
    std::string screen() const { return capture.take(); }
    // Runs the menu on keys typed ahead (the last of them should leave it).
    std::string run(std::string_view keys) {
        type(keys);
        cmd_corp();
        return screen();
    }
};

inline bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }
