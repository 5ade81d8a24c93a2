// Two nodes, each a process of its own, trading at the same port at the same time
// for more than it holds: every unit and every credit is accounted for afterwards.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "db/db.h"
#include "platform/platform.h"
#include "ports/ports.h"
#include "rules/rules.h"
#include "session/session.h"
#include "support/screen_capture.h"
#include "support/temp_game.h"
#include "term/term.h"

namespace {

constexpr int32_t here = 5;
constexpr int32_t port_demand = 150;    // fuel ore the port still buys
constexpr int32_t port_supply = 150;    // equipment it sells
constexpr int32_t port_vault = 10000000;
constexpr int32_t start_ore = 200;
constexpr int32_t start_credits = 1000000;
constexpr int rounds = 20;              // each node tries 20 x 10 units of each: 400 wanted, 150 there

// The caller of one node: answers every prompt as it appears, 10 units to each
// quantity and the port's own offer to each price, after a short think so the
// other node gets in between.
void answer_prompts(int fd, std::atomic<bool>& done, unsigned seed) {
    std::string screen;
    size_t answered = 0;
    while (!done) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return;
        screen.append(buf, static_cast<size_t>(n));
        if (screen.size() <= answered || !screen.ends_with("? ")) continue;
        answered = screen.size();
        seed = seed * 1103515245 + 12345;
        usleep((seed >> 16) % 2000);
        size_t line = screen.rfind('\n');
        const char* keys = screen.find("How many holds", line == std::string::npos ? 0 : line) != std::string::npos
                               ? "10\r"
                               : "\r";
        if (write(fd, keys, strlen(keys)) < 0) return;
    }
}

// One node: opens the game, waits for the start signal, then trades `rounds`
// times: sells 10 fuel ore, buys 10 equipment. Returns the exit code.
int trading_node(const std::string& dir, int idx, int start_fd) {
    if (db_open(dir.c_str()) != 0) return 10;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || comm_open(2, sv[0], 0) != 0) return 11;
    start_test_terminal(term_cfg{0, 24, 0, 10, 0});
    me = idx;
    rnd_seed(static_cast<uint32_t>(idx + 1));

    char go;
    if (read(start_fd, &go, 1) != 0) return 12;
    std::atomic<bool> done{false};
    std::thread caller(answer_prompts, sv[1], std::ref(done), static_cast<unsigned>(idx * 7919 + 1));
    int rc = 0;
    try {
        for (int i = 0; i < rounds; i++) {
            trade_commodity(here, 0, 1);
            trade_commodity(here, 2, 0);
        }
    } catch (const t_bail_out&) {
        rc = 13;
    }
    done = true;
    caller.join();
    db_close();
    return rc;
}

TEST(two_nodes, trading_at_one_port_at_once_creates_and_loses_nothing) {
    temp_game_dir dir;
    ASSERT_EQ(make_small_game(dir.path), 0);
    db_lock();
    sector_rec& s = db.sectors[here];
    s.port_class = 1;  // buys fuel ore, sells equipment
    str_ncpy(s.port_name, "Crowded Port", sizeof s.port_name);
    s.port_stock[0] = port_demand;
    s.port_stock[2] = port_supply;
    for (int c = 0; c < ncomm; c++) s.port_max[c] = 1000;
    s.port_credits = port_vault;
    db_dirty_sec(here);
    for (int i = 0; i < 2; i++) {
        player_rec& p = db.players[i];
        p.in_use = 1;
        p.alias[0] = static_cast<char>('A' + i);
        p.ship_type = 1;
        p.sector = here;
        p.holds = 1000;
        p.cargo[0] = start_ore;
        p.credits = start_credits;
        db_dirty_pl(i);
    }
    db_unlock();
    db_close();

    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t pids[2];
    for (int i = 0; i < 2; i++) {
        pids[i] = fork();
        if (pids[i] == 0) {
            close(start[1]);
            _exit(trading_node(dir.path, i, start[0]));
        }
        ASSERT_GT(pids[i], 0);
    }
    close(start[0]);
    close(start[1]);  // both nodes start trading now
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "node killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "node failed";
    }

    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    const sector_rec& t = db.sectors[here];
    int64_t ore = 0, equipment = 0, credits = 0, experience = 0;
    for (int i = 0; i < 2; i++) {
        const player_rec& p = db.players[i];
        EXPECT_GE(holds_free(p), 0);
        EXPECT_GE(p.credits, 0);
        ore += p.cargo[0];
        equipment += p.cargo[2];
        credits += p.credits;
        experience += p.experience;
    }
    // Every unit the port had changed hands exactly once, in deals of 10.
    EXPECT_EQ(t.port_stock[0], 0);
    EXPECT_EQ(t.port_stock[2], 0);
    EXPECT_EQ(ore, 2 * start_ore - port_demand);
    EXPECT_EQ(equipment, port_supply);
    // Each deal of 10 units at the port's price taught its trader 1 point: 30 deals.
    EXPECT_EQ(experience, (port_demand + port_supply) / 10);
    // What the traders gained the vault lost, and the other way round.
    EXPECT_EQ(credits - 2 * int64_t{start_credits}, int64_t{port_vault} - t.port_credits);
    EXPECT_TRUE(t.port_last_docked == 1 || t.port_last_docked == 2) << t.port_last_docked;
    db_close();
}

}  // namespace
