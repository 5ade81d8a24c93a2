// A small game open in this process with one trader at the keyboard, and his
// terminal on a socketpair: the test types his keys and reads exactly what he got.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "nav/nav.h"
#include "platform/platform.h"
#include "rules/rules.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "support/game_records.h"
#include "support/temp_game.h"
#include "term/term_fixture.h"

// Ship types the tests fly: three turns a warp without TransWarp, and with it.
constexpr int32_t hull_cruiser = 1;   // Merchant Cruiser
constexpr int32_t hull_gunstar = 10;  // Havoc GunStar

class NavTest : public TermTest {
protected:
    temp_game_dir dir;

    void SetUp() override {
        TermTest::SetUp();
        session_reset();
        small_game_sizes sz;
        sz.sectors = 40;
        ASSERT_EQ(make_small_game(dir.path, sz), 0);
        // Empty space: no port, no nebula (a zeroed record would be a Class 0 port).
        for (int32_t s = 0; s <= sz.sectors; s++) {
            db.sectors[s].port_class = -1;
            db.sectors[s].nebula = -1;
        }
        me = 0;
        player_rec& p = db.players[0];
        add_trader(0, "Zed", 1);
        p.online = 1;
        p.heartbeat = plat_now();
        p.ship_type = hull_cruiser;
        p.turns = 100;
        p.fighters = 50;
        expl_load(0);
        tcfg.ansi = 0;  // plain text unless a test compares colours
        rnd_seed(1);    // the non-player traders and the hazards draw the same every run
    }

    void TearDown() override {
        db_close();
        session_reset();
        TermTest::TearDown();
    }

    // Puts a trader in slot idx, in sector, with a ship named after him.
    static player_rec& add_trader(int idx, const char* alias, int32_t sector) {
        player_rec& p = fresh_trader(idx, alias);  // in a hull_cruiser
        std::string ship = std::string(alias) + "'s Ship";
        str_ncpy(p.ship_name, ship.c_str(), sizeof p.ship_name);
        p.sector = sector;
        p.prev_sector = sector;
        return p;
    }

    // Sets the lanes out of a sector, in slot order.
    static void lanes(int32_t sector, std::vector<int32_t> to) {
        sector_rec& s = db.sectors[sector];
        for (int k = 0; k < 6; k++) s.warps[k] = k < static_cast<int>(to.size()) ? to[k] : 0;
    }
    // Lanes both ways between a and b (appended to each list).
    static void link(int32_t a, int32_t b) {
        for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}})
            for (int32_t& w : db.sectors[x].warps)
                if (w == 0) {
                    w = y;
                    break;
                }
    }
    // Writes every table as it stands in memory, so the files agree with it.
    static void save() { ASSERT_EQ(db_write_all(), 0); }

    player_rec& zed() { return db.players[0]; }
};

// What the caller's terminal receives for text with colour codes in ANSI mode:
// each code as its full attribute sequence (black background), "\n" as CR LF.
inline std::string wire(std::string_view text) {
    static const int dos2ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\n') {
            out += "\r\n";
        } else if (text[i] == '|' && i + 2 < text.size() && isdigit(text[i + 1]) && isdigit(text[i + 2])) {
            int fg = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
            out += std::string("\x1b[0;") + (fg >= 8 ? "1;" : "") + "3" + std::to_string(dos2ansi[fg & 7]) + ";40m";
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The events posted since *last (moved past them).
inline std::vector<event_rec> events_since(int32_t* last) {
    std::vector<event_rec> out(64);
    int32_t n = evt_fetch(last, out.data(), static_cast<int32_t>(out.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}
