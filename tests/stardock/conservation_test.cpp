// Two nodes, each a process of its own, moving money into each other's account,
// taking it out, buying gear and playing Tri-Cron at the same time: afterwards
// every credit is on hand, in a bank, spent on gear or in the jackpot and the
// house's half of the entries.
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "session/session.h"
#include "stardock/stardock.h"
#include "support/game_records.h"
#include "support/other_node.h"
#include "support/screen_capture.h"
#include "support/temp_game.h"
#include "term/term.h"

namespace {

constexpr int32_t dock = 7;
constexpr int32_t start_credits = 100000;
constexpr int32_t start_jackpot = 5000;
constexpr int rounds = 15;

// One round of a node at the hub: a transfer to the other trader, everything in
// the bank taken out, mines and a disrupter bought, one Tri-Cron game. Every
// refusal on the way consumes exactly the keys typed for it, so the script stays
// in step whatever the other node did meanwhile.
std::string round_keys(const char* other) {
    return std::string("GT") + other + "\r700\rW\rQ" + "HMA3\rS1\rQ" + "TGYQ";
}

// Reads and drops whatever the door sends, so it never blocks on a full socket.
void drain(int fd, std::atomic<bool>& done) {
    char buf[4096];
    while (!done) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && read(fd, buf, sizeof buf) <= 0) return;
    }
}

int hub_node(const std::string& dir, int idx, int start_fd) {
    if (db_open(dir.c_str()) != 0) return 10;
    screen_capture link;  // this node's caller: keys typed and the screen drained by threads
    if (!link.ok) return 11;
    start_test_terminal(term_cfg{0, 24, 0, 20, 0});
    me = idx;
    // Every Tri-Cron round lost, so no game empties the jackpot.
    std::vector<int32_t> losing;
    for (int k = 0; k < rounds * 10; k++) losing.insert(losing.end(), {1, 1, 1, 6, 6, 6});
    rnd_script(losing);

    std::string keys;
    for (int r = 0; r < rounds; r++) keys += round_keys(idx == 0 ? "Bravo" : "Alpha");
    keys += "Q";
    char go;
    if (read(start_fd, &go, 1) != 0) return 12;
    std::atomic<bool> done{false};
    std::thread reader(drain, link.caller_fd, std::ref(done));
    std::thread writer([&] {
        size_t at = 0;
        while (at < keys.size()) {
            ssize_t n = write(link.caller_fd, keys.data() + at, keys.size() - at);
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
    });
    int rc = 0;
    try {
        cmd_stardock();
    } catch (const t_bail_out&) {
        rc = 13;
    }
    done = true;
    writer.join();
    reader.join();
    db_close();
    return rc;
}

TEST(two_nodes_at_the_stardock, transfers_purchases_and_tricron_at_once_create_and_lose_no_credit) {
    temp_game_dir dir;
    ASSERT_EQ(make_small_game(dir.path), 0);
    db_lock();
    db.hdr.stardock_sector = dock;
    db.hdr.tricron_jackpot = start_jackpot;
    db_dirty_hdr();
    const char* names[] = {"Alpha", "Bravo"};
    for (int i = 0; i < 2; i++) {
        player_rec& p = fresh_trader(i, names[i]);
        p.sector = dock;
        p.holds = 20;
        p.credits = start_credits;
        db_dirty_pl(i);
    }
    db_unlock();
    db_close();

    ASSERT_NO_FATAL_FAILURE(
        run_nodes_at_once(2, [&](int i, int start_fd) { return hub_node(dir.path, i, start_fd); }));

    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    int64_t held = 0, gear = 0;
    for (int i = 0; i < 2; i++) {
        const player_rec& p = db.players[i];
        EXPECT_GE(p.credits, 0);
        EXPECT_GE(p.bank, 0);
        EXPECT_LE(p.armids, 50);
        EXPECT_LE(p.disrupters, 25);
        held += int64_t{p.credits} + p.bank;
        gear += 100 * int64_t{p.armids} + 6000 * int64_t{p.disrupters};
    }
    // Each game's entry of 100 went half into the jackpot, half to the house.
    const int64_t fed = db.hdr.tricron_jackpot - start_jackpot;
    EXPECT_GT(fed, 0);
    EXPECT_EQ(fed % 50, 0);
    EXPECT_EQ(held + gear + 2 * fed, 2 * int64_t{start_credits});
    // Something of every kind happened.
    EXPECT_GT(gear, 0);
    db_close();
}

}  // namespace
