// A small game on disk with one trading port and a trader docked-ready beside it,
// and a terminal on a socketpair: the test types the caller's keys before a call
// and reads afterwards exactly what the caller was shown (plain text, CR LF as LF).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "db/db.h"
#include "platform/platform.h"
#include "ports/ports.h"
#include "rules/rules.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "support/game_records.h"
#include "support/other_node.h"
#include "support/screen_capture.h"
#include "support/seams.h"
#include "support/temp_game.h"
#include "term/term.h"

class port_game : public ::testing::Test {
protected:
    static constexpr int32_t here = 5;  // the port's sector, where the trader is
    temp_game_dir dir;
    // The caller's end; closed, and tcfg put back, after TearDown.
    screen_capture capture{{.nonblocking_caller = true}};
    // Time passes on the test clock: an idle hook (another node acting while the
    // caller thinks) runs at once instead of after a real second.
    test_clock clock;

    void SetUp() override {
        ASSERT_EQ(make_small_game(dir.path), 0);
        ASSERT_TRUE(capture.ok);
        // Plain text; a key the script forgot ends the call after 5 s instead of hanging.
        start_test_terminal(term_cfg{0, 24, 0, 5, 0});

        session_reset();
        me = 0;
        // A new table reads as a Class 0 port everywhere; only the test's ports exist.
        for (int32_t k = 0; k <= db.hdr.num_sectors; k++) db.sectors[k].port_class = -1;
        trader(0, "Ripley", "Nostromo");
        // Class 1 buys fuel ore and organics, sells equipment.
        port(here, 1, "Trader Joe");
        save();
    }

    void TearDown() override {
        db_close();
        session_reset();
    }

    player_rec& trader(int idx, const char* alias, const char* ship) {
        player_rec& p = fresh_trader(idx, alias);
        str_ncpy(p.ship_name, ship, sizeof p.ship_name);
        p.sector = here;
        p.holds = 100;
        p.credits = 10000;
        p.turns = 50;
        return p;
    }

    // A full port: at 100 % fuel ore buys at 35 a unit and equipment sells at 49.
    sector_rec& port(int32_t sector, int8_t port_class, const char* name) {
        sector_rec& s = db.sectors[sector];
        s.port_class = port_class;
        s.port_destroyed = 0;
        str_ncpy(s.port_name, name, sizeof s.port_name);
        for (int c = 0; c < ncomm; c++) {
            s.port_stock[c] = 1000;
            s.port_max[c] = 1000;
        }
        s.port_credits = 50000;
        return s;
    }

    player_rec& me_rec() { return db.players[me]; }
    sector_rec& sec(int32_t sector = here) { return db.sectors[sector]; }

    // Writes every table as it is in memory, as if another node had set it up.
    void save() {
        db_lock();
        mark_all_dirty();
        db_unlock();
    }

    void type(std::string_view keys) const { capture.type(keys); }

    // Everything the caller has received so far, CR LF as LF.
    std::string received() const { return capture.take(); }

    // Types keys, runs the call and returns what the caller saw. A call that waits
    // for a key the script did not type fails the test (after the idle time-out).
    std::string play(std::string_view keys, const std::function<void()>& call) {
        type(keys);
        try {
            call();
        } catch (const t_bail_out& b) {
            ADD_FAILURE() << "the call waited for a key the script did not type (reason " << b.reason << ")";
        }
        return received();
    }

    // Like play, but the script runs dry at a prompt: there another node makes its
    // change (edit, in a process of its own) and then the caller types rest. The
    // call must reach that prompt once the keys run out.
    std::string play_race(std::string_view keys, std::function<void()> edit, std::string_view rest,
                          const std::function<void()>& call) {
        racing = this;
        race_edit = std::move(edit);
        race_rest = std::string(rest);
        race_done = false;
        t_idle_hook = race_hook;
        std::string seen = play(keys, call);
        t_idle_hook = nullptr;
        EXPECT_TRUE(race_done) << "the other node never acted";
        return seen;
    }

private:
    static inline port_game* racing = nullptr;
    std::function<void()> race_edit;
    std::string race_rest;
    bool race_done = false;
    static void race_hook() {
        port_game* g = racing;
        if (!g || g->race_done) return;
        g->race_done = true;
        other_node(g->dir.path, g->race_edit);
        g->type(g->race_rest);
    }
};

// Number of times text occurs in s.
inline int occurrences(const std::string& s, std::string_view text) {
    int n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) n++;
    return n;
}

