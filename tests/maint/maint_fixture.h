// A small prepared game for the maintenance tests: changed under the lock as a
// node would change it, and read back from the files after the pass.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/records.h"
#include "platform/platform.h"
#include "rules/rules.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "setup/config.h"
#include "support/game_records.h"
#include "support/temp_game.h"
#include "term/term.h"

// yyyymmdd of the local date days_ago days before now.
inline int32_t day_before(int days_ago) {
    int y = 0, m = 0, d = 0;
    plat_localtime(plat_now() - days_ago * 86400, &y, &m, &d, nullptr, nullptr, nullptr);
    return y * 10000 + m * 100 + d;
}

class maint_game : public ::testing::Test {
protected:
    std::unique_ptr<temp_game_dir> dir;

    void SetUp() override { fresh(); }
    void TearDown() override {
        db_close();
        session_reset();
    }

    // A new game: 20 sectors, 8 trader slots, 8 planets, 3 corporations, 4
    // non-player slots; maintenance last ran yesterday; no traders to spawn.
    void fresh() {
        db_close();
        dir = std::make_unique<temp_game_dir>();
        small_game_sizes sz;
        sz.players = 8;
        sz.npcs = 4;
        ASSERT_EQ(make_small_game(dir->path, sz), 0);
        session_reset();
        cfg.ferrengi = 0;
        cfg.aliens = 0;
        edit([] {
            db.hdr.last_maint_day = day_before(1);
            db.hdr.ferrengi_aggression = 0;
        });
    }

    // Changes the game under the lock and writes every record back.
    static void edit(const std::function<void()>& change) {
        db_lock();
        change();
        mark_all_dirty();
        db_unlock();
    }

    // Closes the game and opens it again, so what follows sees the files.
    void reopen() {
        db_close();
        ASSERT_EQ(db_open(dir->path.c_str()), 0);
    }

    // A trader last seen days_ago days ago.
    static player_rec& trader(int idx, const char* alias, int days_ago) {
        player_rec& p = fresh_trader(idx, alias);
        p.holds = 20;
        p.sector = 1;
        p.turns = 3;
        p.last_login = plat_now() - days_ago * 86400;
        return p;
    }

    std::string news() const {
        auto bytes = read_file_bytes(dir->file(fn_news));
        return std::string(bytes.begin(), bytes.end());
    }
};
