// A node killed at random moments while it destroys ship after ship: the game
// must still open, whole, with every destruction either fully there or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "combat/combat.h"
#include "db/db.h"
#include "db/sidefiles.h"
#include "maint/check.h"
#include "rules/rules.h"
#include "session/session.h"
#include "support/session_driver.h"
#include "support/temp_game.h"
#include "term/term.h"

namespace {

constexpr int fighters_n = 4;  // traders 0..3 fight each other

// The attacking node: destroys ships without end, each destruction with its
// reward, bounty mail, news and notice in one hold of the lock. Never returns.
[[noreturn]] void rampage(const std::string& dir) {
    if (db_open(dir.c_str()) != 0) _exit(2);
    me = -1;  // a node with nobody at the keyboard: nothing is printed
    // A kill, not a power cut: waiting for the disk would only slow the rampage
    // down below the destructions the test counts on within its random lifetimes.
    db_sync_writes = 0;
    rnd_seed(static_cast<uint32_t>(getpid()));
    for (;;) {
        db_lock();
        // Neighbours in the table fight, so both records change in one write.
        const int victim = rnd(fighters_n);
        const int attacker = victim == 0 ? 1 : victim == fighters_n - 1 ? victim - 1 : victim + (rnd(2) ? 1 : -1);
        player_rec& v = db.players[victim];
        if (v.dead) {
            v.dead = 0;  // back from the dead, as a login tomorrow would have it
            db_dirty_pl(victim);
        }
        v.credits = rnd_range(0, 50000);
        v.bounty = rnd(3) == 0 ? rnd_range(1, 20000) : 0;
        v.cargo[0] = rnd(v.holds + 1);
        v.fighters = rnd_range(0, 500);
        damage_player(victim, 1000000, "a rampage", attacker);
        db_unlock();
    }
}

TEST(CombatCrash, a_node_killed_while_destroying_ships_leaves_a_sound_game) {
    temp_game_dir tmp;
    const std::string dir = tmp.path;
    {
        FILE* f = fopen((dir + "/ZQ64.CFG").c_str(), "wb");
        fputs("Sectors = 200\r\nMaxPlayers = 8\r\n", f);
        fclose(f);
    }
    std::string out, err;
    ASSERT_EQ(run_zq64({"DATA=" + dir, "MAINT"}, &out, &err), 0) << err;

    ASSERT_EQ(db_open(dir.c_str()), 0);
    db_lock();
    for (int i = 0; i < fighters_n; i++) {
        player_rec& p = db.players[i];
        p = player_rec{};
        p.in_use = 1;
        snprintf(p.alias, sizeof p.alias, "Brawler %d", i);
        snprintf(p.bbs_name, sizeof p.bbs_name, "Brawler %d", i);
        str_ncpy(p.ship_name, "Fist", sizeof p.ship_name);
        p.ship_type = 1;
        p.holds = 20;
        p.sector = p.prev_sector = 20 + i;
        db_dirty_pl(i);
    }
    db_unlock();
    db_close();

    rnd_seed(20240607);
    for (int round = 0; round < 60; round++) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) rampage(dir);
        usleep(static_cast<useconds_t>(rnd_range(1000, 40000)));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the attacking node stopped by itself: " << status;
    }

    // The game opens, the lock is free, and everything holds.
    ASSERT_EQ(db_open(dir.c_str()), 0);
    db_lock();
    db_unlock();
    for (const std::string& v : check_tables()) ADD_FAILURE() << v;
    int64_t kills = 0, losses = 0;
    for (int i = 0; i < fighters_n; i++) {
        kills += db.players[i].kills;
        losses += db.players[i].times_blown_up;
    }
    // A destruction and its reward are one write: never one without the other.
    EXPECT_EQ(kills, losses);
    EXPECT_GT(losses, 60) << "the rampage hardly got going";
    // The log line of a destruction is appended within its hold, before the
    // records are written: at most one line per killed node more than the records.
    db_close();
    std::ifstream log(dir + "/zq_news.txt");
    int64_t told = 0;
    for (std::string line; std::getline(log, line);) told += line.find(" by a rampage.") != std::string::npos;
    EXPECT_GE(told, losses);
    EXPECT_LE(told, losses + 60);

    // And a caller can still play in it.
    write_door32(dir, 0, "Newcomer", "Newcomer", 1, 60);
    zq_node node = node_start({"-D", dir + "/DOOR32.SYS", "DATA=" + dir, "-NOLOCAL"});
    EXPECT_TRUE(node_expect(node, "What alias would you like to use in the game?", 10000));
    node_hangup(node);
    node_wait_exit(node, 10000);
}

}  // namespace
