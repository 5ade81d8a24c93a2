// A small game for the combat tests: a hand-laid map of 30 sectors, traders placed
// by hand, the caller's terminal on a socketpair (keys typed ahead, screen read
// back as plain text), and helpers to read what the game posted.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "rules/rules.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "support/game_records.h"
#include "support/screen_capture.h"
#include "support/seams.h"
#include "support/temp_game.h"
#include "term/term.h"

class combat_game : public ::testing::Test {
protected:
    temp_game_dir dir;
    screen_capture capture;  // the caller's end; closed, and tcfg put back, after TearDown
    // Time passes on the test clock: an idle hook (another node acting while the
    // caller thinks) runs at once instead of after a real second.
    test_clock clock;

    // Sectors of the map. 1..10 are FedSpace and 11 the StarDock (from the small
    // game's header); the combat happens out in 12 and beyond.
    static constexpr int32_t hub = 12;     // two-way lanes to 13, 14 and 16
    static constexpr int32_t east = 13;    // two-way with 12
    static constexpr int32_t west = 14;    // two-way with 12
    static constexpr int32_t island = 15;  // no lanes at all
    static constexpr int32_t beyond = 16;  // two-way with 12, one-way on to 17
    static constexpr int32_t far_end = 17;

    virtual small_game_sizes sizes() const {
        small_game_sizes sz;
        sz.sectors = 30;
        sz.players = 8;
        sz.planets = 8;
        sz.corps = 4;
        sz.npcs = 4;
        return sz;
    }

    void SetUp() override {
        ASSERT_EQ(make_small_game(dir.path, sizes()), 0);
        ASSERT_TRUE(capture.ok);
        // Plain text, no paging, and a forgotten key ends the test by time-out.
        start_test_terminal(term_cfg{0, 0, 0, 5, 0});
        session_reset();
        me = 0;
        rnd_seed(12345);
        link(1, 2);
        link(hub, east);
        link(hub, west);
        link(hub, beyond);
        one_way(beyond, far_end);
        one_way(far_end, 1);
    }

    void TearDown() override {
        db_close();
        session_reset();
    }

    // ---- The map and its occupants ---------------------------------------

    void one_way(int32_t from, int32_t to) {
        int32_t* w = db.sectors[from].warps;
        for (int k = 0; k < 6; k++) {
            if (w[k] == to) return;
            if (w[k] == 0) {
                w[k] = to;
                return;
            }
        }
        ADD_FAILURE() << "sector " << from << " has no free warp slot";
    }
    void link(int32_t a, int32_t b) {
        one_way(a, b);
        one_way(b, a);
    }

    // A trader in a Merchant Cruiser with nothing aboard, placed in sector.
    player_rec& trader(int idx, const char* alias, int32_t sector, int32_t corp = 0) {
        player_rec& p = fresh_trader(idx, alias);
        str_ncpy(p.ship_name, "Wanderer", sizeof p.ship_name);
        p.holds = 20;
        p.sector = sector;
        p.prev_sector = sector;
        p.corp = corp;
        p.turns = 100;
        return p;
    }
    sector_rec& sector(int32_t n) { return db.sectors[n]; }
    planet_rec& planet(int idx, int32_t sector, int32_t owner) {
        planet_rec& p = fresh_planet(idx, sector);
        p.owner = owner;
        str_ncpy(p.name, "Bastion", sizeof p.name);
        return p;
    }
    npc_rec& npc(int idx, uint8_t kind, const char* name, int32_t sector) {
        npc_rec& r = fresh_npc(idx, kind, name, sector);
        str_ncpy(r.ship_name, "Raider", sizeof r.ship_name);
        r.ship_type = 1;
        return r;
    }
    corp_rec& corp(int32_t n, const char* name) { return fresh_corp(n, name); }

    // Writes every table as it stands in memory to the files, as if another node
    // had set the universe up this way. (Tables edited in memory without the lock
    // stay as they are in this process: nobody else writes the game.)
    void save() {
        db_lock();
        mark_all_dirty();
        db_unlock();
    }
    // The header is re-read at every lock, so its rules change under the lock.
    void set_fed_protect(int32_t exp) {
        db_lock();
        db.hdr.fed_protect_exp = exp;
        db_dirty_hdr();
        db_unlock();
    }

public:
    // ---- The caller (public: idle hooks play other nodes and type for him) -------------------------------------------------------

    void type(std::string_view keys) const { capture.type(keys); }
    // Everything the caller received since the last call, CR LF as "\n".
    std::string screen() const { return capture.take(); }

protected:
    // ---- What the game posted ----------------------------------------------

    // Texts of the events of kind posted to target after event number *since.
    std::vector<std::string> events(int32_t kind, int32_t target, int32_t since = 0) const {
        std::vector<std::string> out;
        int32_t last = since;
        event_rec buf[32];
        for (;;) {
            int32_t n = evt_fetch(&last, buf, 32);
            for (int32_t k = 0; k < n; k++)
                if (buf[k].kind == kind && buf[k].target == target) out.emplace_back(buf[k].text);
            if (n < 32) break;
        }
        return out;
    }
    // The daily log's texts (without the dates).
    std::vector<std::string> news() const {
        static char lines[200][news_entry_size];
        int32_t n = news_read(lines, 200, 2);
        std::vector<std::string> out;
        for (int32_t k = 0; k < n; k++) out.emplace_back(lines[k] + 9);
        return out;
    }
};

// True when the text holds the piece.
inline bool has(const std::string& text, std::string_view piece) { return text.find(piece) != std::string::npos; }
