// The local terminal, on a pseudo-terminal that stands in for the sysop's screen.
// Each case runs in a child whose standard input and output are that terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "child.h"
#include "platform/platform.h"

namespace {

struct console : ::testing::Test {
    int screen = -1;    // the far end: what the sysop sees and types
    int terminal = -1;  // the near end: the door's standard input and output
    void SetUp() override {
        screen = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(screen, 0);
        ASSERT_EQ(grantpt(screen), 0);
        ASSERT_EQ(unlockpt(screen), 0);
        terminal = open(ptsname(screen), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
    }
    void TearDown() override {
        if (screen >= 0) close(screen);
        close(terminal);
    }
    // Runs body with the terminal as standard input and output.
    int on_terminal(const std::function<int()>& body, bool normal_exit = false) {
        int t = terminal;
        return run_in_child(
            [&] {
                dup2(t, STDIN_FILENO);
                dup2(t, STDOUT_FILENO);
                return body();
            },
            normal_exit);
    }
    // What the door wrote to the screen so far.
    std::string shown() {
        std::string got;
        char buf[512];
        struct pollfd p {screen, POLLIN, 0};
        while (poll(&p, 1, 100) > 0) {
            ssize_t n = read(screen, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    bool cooked() {
        struct termios tio {};
        return tcgetattr(terminal, &tio) == 0 && (tio.c_lflag & ICANON) && (tio.c_lflag & ECHO) &&
               (tio.c_lflag & ISIG);
    }
};

bool raw_now() {
    struct termios tio {};
    return tcgetattr(STDIN_FILENO, &tio) == 0 && !(tio.c_lflag & (ICANON | ECHO | ISIG));
}

// Keys typed within ms.
std::string keys_within(size_t want, int ms) {
    std::string got;
    uint32_t start = plat_ms();
    while (got.size() < want && plat_ms() - start < static_cast<uint32_t>(ms)) {
        int k = con_poll_key();
        if (k >= 0)
            got += static_cast<char>(k);
        else
            comm_wait(20);
    }
    return got;
}

TEST_F(console, keys_arrive_raw_and_unechoed_and_the_mode_comes_back) {
    ASSERT_TRUE(cooked());
    int screen_fd = screen;
    int code = on_terminal([screen_fd] {
        comm_open(0, 0, 0);
        con_init(0);
        if (!raw_now()) return 1;
        if (con_poll_key() != -1) return 2;
        // Ctrl-C is a key, not a break; Enter comes as CR.
        if (write(screen_fd, "\x03q\r", 3) != 3) return 3;
        uint32_t start = plat_ms();
        if (comm_wait(2000) != 1 || plat_ms() - start > 1000) return 4;
        if (keys_within(3, 2000) != "\x03q\r") return 5;
        con_done();
        con_done();  // a second call changes nothing
        return raw_now() ? 6 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(cooked());
    EXPECT_EQ(shown(), "") << "typed keys were echoed";
}

TEST_F(console, leaving_through_exit_restores_the_terminal) {
    int code = on_terminal(
        [] {
            con_init(1);
            return raw_now() ? 0 : 1;
        },
        true);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(cooked());
}

TEST_F(console, mirrored_output_keeps_ansi_and_drops_the_bell) {
    int code = on_terminal([] {
        con_init(1);
        con_write("\x1b[1;31mred\a!", 12);
        con_write("\x1b[0m", 4);
        // A name with control characters cannot end the title early.
        con_title("ZQ64 - node 1 - Bo\ab\x1b]2;x");
        con_done();
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown(), "\x1b[1;31mred!\x1b[0m\x1b]0;ZQ64 - node 1 - Bob]2;x\a");
}

TEST_F(console, nothing_is_mirrored_unless_asked_and_shown_on_a_terminal) {
    int code = on_terminal([] {
        con_init(0);
        con_write("quiet", 5);
        con_title("quiet");
        con_done();
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown(), "");

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    int screen_fd = screen;
    code = on_terminal([&] {
        dup2(out[1], STDOUT_FILENO);  // output redirected, keys still from the terminal
        con_init(1);
        con_write("quiet", 5);
        if (write(screen_fd, "k", 1) != 1) return 1;
        if (keys_within(1, 2000) != "k") return 2;
        con_done();
        return 0;
    });
    EXPECT_EQ(code, 0);
    close(out[1]);
    char c;
    EXPECT_EQ(read(out[0], &c, 1), 0) << "wrote to a redirected output";
    close(out[0]);
}

TEST_F(console, terminate_signals_end_the_session_in_order) {
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
        int code = on_terminal([sig] {
            comm_open(0, 0, 0);
            con_init(1);
            if (comm_poll_byte() != -1) return 1;
            raise(sig);
            if (comm_poll_byte() != -2) return 2;
            if (comm_poll_byte() != -2) return 3;
            con_done();
            return raw_now() ? 4 : 0;
        });
        EXPECT_EQ(code, 0) << "signal " << sig;
    }
}

TEST_F(console, a_hung_up_terminal_ends_a_local_session) {
    int screen_fd = screen;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(terminal, STDIN_FILENO);
        dup2(terminal, STDOUT_FILENO);
        comm_open(0, 0, 0);
        con_init(1);
        close(screen_fd);  // the parent closed its end: the terminal is gone now
        uint32_t start = plat_ms();
        while (plat_ms() - start < 3000) {
            if (comm_poll_byte() == -2) _exit(0);
            con_poll_key();
            comm_wait(50);
        }
        _exit(1);
    }
    close(screen);
    screen = -1;
    EXPECT_EQ(finish_within(pid, 5000), 0);
}

}  // namespace
