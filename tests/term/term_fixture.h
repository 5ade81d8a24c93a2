// A terminal wired to one end of a socketpair; the test plays the caller on the
// other end, typing bytes and reading exactly what the caller's terminal got.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "term/term.h"

class TermTest : public ::testing::Test {
protected:
    int door_fd = -1;
    int caller_fd = -1;

    void SetUp() override {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        door_fd = sv[0];
        caller_fd = sv[1];
        ASSERT_EQ(fcntl(caller_fd, F_SETFL, O_NONBLOCK), 0);
        ASSERT_EQ(comm_open(2, door_fd, 0), 0);
        // A forgotten key ends a test with a time-out instead of hanging it.
        tcfg = term_cfg{1, 24, 0, 5, 0};
        t_idle_hook = nullptr;
        t_global_hook = nullptr;
        t_global_chars = "";
        t_init();
    }

    void TearDown() override {
        t_idle_hook = nullptr;
        t_global_hook = nullptr;
        comm_close();
        close(door_fd);
        if (caller_fd >= 0)
            close(caller_fd);
    }

    // Bytes the caller types.
    void type(std::string_view bytes) const {
        ASSERT_EQ(write(caller_fd, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Everything the caller has received so far.
    std::string received() const {
        std::string out;
        char buf[4096];
        for (;;) {
            ssize_t n = read(caller_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
};

// ANSI sequence for a DOS foreground on black, as the terminal sends it.
inline std::string ansi(const char* params) { return std::string("\x1b[0;") + params + "m"; }
