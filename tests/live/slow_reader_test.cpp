// A caller who reads nothing: what his door prints inside a locked section is
// sent only after the unlock, so while his link is full the other nodes still get
// the game lock and answer their callers at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "db/db.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "support/door_game.h"
#include "support/game_records.h"
#include "support/session_driver.h"
#include "term/term.h"

namespace {

// Exit codes of the slow node's process.
constexpr int slow_ok = 0;
constexpr int slow_lost_link = 1;  // his send timed out: the door gave him up

// Trader 0's node, in a process of its own on the door end fd of his link: under
// the lock it earns experience (which prints the gain), says so on progress, and
// after the unlock waits for the caller's key.
int slow_node(const std::string& path, int fd, int progress) {
    if (db_open(path.c_str()) != 0 || comm_open(link_socket, fd, 0) != 0) return 10;
    tcfg = term_cfg{1, 24, 0, 0, 0};
    t_init();
    me = 0;
    db_lock();
    if (write(progress, "L", 1) != 1) return 11;
    adjust_exp(me, 5, 0);
    db_unlock();
    try {
        return t_getch() == 'K' ? slow_ok : 12;
    } catch (const t_bail_out&) {
        return slow_lost_link;
    }
}

// Reads fd until text has arrived; everything read, or what came before a
// time-out or the end of the link.
std::string read_until(int fd, const std::string& text) {
    std::string got;
    char buf[8192];
    while (got.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

TEST(slow_reader, another_node_is_answered_while_a_caller_who_reads_nothing_has_output_waiting) {
    game_dir g(10, "Ferrengi = 0\r\nAliens = 0\r\n");
    ASSERT_EQ(db_open(g.path.c_str()), 0);
    db_lock();
    door_ready_trader(0, "Slow", 1);
    door_ready_trader(1, "Quick", 1);
    db_dirty_pl(0);
    db_dirty_pl(1);
    db_unlock();
    db_close();

    caller quick;
    start_caller(quick, g, "Quick Caller", "Quick", 2);
    door_to_prompt(quick);

    // Slow's link is full before his node prints anything: he has stopped reading.
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const std::string filler(4096, 'f');
    while (send(sv[0], filler.data(), filler.size(), MSG_DONTWAIT) > 0) {
    }
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(sv[1]);
        close(progress[0]);
        _exit(slow_node(g.path, sv[0], progress[1]));
    }
    ASSERT_GT(pid, 0);
    close(sv[0]);
    close(progress[1]);
    char step = 0;
    ASSERT_EQ(read(progress[0], &step, 1), 1);  // Slow's node has taken the lock
    close(progress[0]);

    // Quick's next command needs the lock; his prompt comes back while Slow's
    // link is still full.
    type(quick, "D");
    EXPECT_TRUE(see(quick, "(?=Help)? ")) << quick.screen();

    // Now Slow reads: the gain is there, and his node never gave his link up.
    const std::string got = read_until(sv[1], "experience points.");
    EXPECT_NE(got.find("and you receive \x1b[0;1;37;40m5\x1b[0;1;33;40m experience points."), std::string::npos);
    EXPECT_EQ(send(sv[1], "K", 1, MSG_NOSIGNAL), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), slow_ok) << "1: the node held the lock until its send to Slow timed out";
    close(sv[1]);
}

}  // namespace
