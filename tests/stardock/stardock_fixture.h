// A small game on disk with the StarDock and two traders docked at it, and a
// terminal on a socketpair: the test types the caller's keys before a call and
// reads afterwards exactly what the caller was shown (plain text, CR LF as LF).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "stardock/stardock.h"
#include "support/game_records.h"
#include "support/other_node.h"
#include "support/screen_capture.h"
#include "support/seams.h"
#include "support/temp_game.h"
#include "term/term.h"

class dock_game : public ::testing::Test {
protected:
    static constexpr int32_t dock = 7;
    temp_game_dir dir;
    screen_capture capture{{.nonblocking_caller = true}};
    // Time passes on the test clock: an idle hook (another node acting while the
    // caller thinks) runs at once instead of after a real second.
    test_clock clock;

    void SetUp() override {
        ASSERT_EQ(make_small_game(dir.path, small_game_sizes{.players = 14}), 0);
        ASSERT_TRUE(capture.ok);
        // Plain text; a key the script forgot ends the call after 5 s instead of hanging.
        start_test_terminal(term_cfg{0, 24, 0, 5, 0});
        session_reset();
        me = 0;
        db.hdr.stardock_sector = dock;
        db.hdr.tricron_jackpot = 5000;
        db_dirty_hdr();
        trader(0, "Ripley");
        trader(1, "Bishop");
        save();
    }

    void TearDown() override {
        db_close();
        session_reset();
    }

    // A trader in a Merchant Cruiser at the StarDock with 100,000 credits.
    player_rec& trader(int idx, const char* alias) {
        player_rec& p = fresh_trader(idx, alias);
        str_ncpy(p.ship_name, "Nostromo", sizeof p.ship_name);
        p.sector = dock;
        p.holds = hull(1).init_holds;
        p.credits = 100000;
        p.turns = 50;
        return p;
    }

    player_rec& me_rec() { return db.players[me]; }

    // Writes the header and every trader as they are in memory, as another node would.
    // The lock re-reads the header, so the test's header is laid back over it,
    // keeping only the engine's own counters.
    void save() {
        game_hdr h = db.hdr;
        db_lock();
        memcpy(h.gen, db.hdr.gen, sizeof h.gen);
        h.evt_seq = db.hdr.evt_seq;
        db.hdr = h;
        db_dirty_hdr();
        for (int i = 0; i < db.hdr.max_players; i++) db_dirty_pl(i);
        db_unlock();
    }

    // Reads the game back from the files, as the next node would see it.
    void reload() {
        db_close();
        ASSERT_EQ(db_open(dir.path.c_str()), 0);
    }

    // Types keys, runs the call and returns what the caller saw. A call that waits
    // for a key the script did not type fails the test (after the idle time-out).
    std::string play(std::string_view keys, const std::function<void()>& call = cmd_stardock) {
        capture.type(keys);
        try {
            call();
        } catch (const t_bail_out& b) {
            ADD_FAILURE() << "the call waited for a key the script did not type (reason " << b.reason << ")";
        }
        return capture.take();
    }

    // The trader's mail, texts only.
    std::vector<std::string> mail_of(int idx) {
        mail_rec m[16];
        const int n = mail_read_all(idx, m, 16);
        std::vector<std::string> out;
        for (int k = 0; k < n; k++) out.push_back(std::string(m[k].from) + ": " + m[k].text);
        return out;
    }
};

inline bool contains(const std::string& s, std::string_view text) { return s.find(text) != std::string::npos; }

// Where the other node steps in while the caller thinks, and what he types after.
struct interleave {
    static inline std::string dir;
    static inline std::function<void()> edit;
    static inline const screen_capture* caller = nullptr;
    static inline std::string then_typed;

    // Installs the idle hook: the first time the door waits for a key, the other
    // node changes the game and the caller types the rest.
    static void arm(const std::string& d, const screen_capture& c, std::function<void()> e, std::string keys) {
        dir = d;
        caller = &c;
        edit = std::move(e);
        then_typed = std::move(keys);
        t_idle_hook = [] {
            t_idle_hook = nullptr;
            other_node(dir, edit);
            caller->type(then_typed);
        };
    }
};
