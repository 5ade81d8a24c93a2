// A terminal wired to one end of a socketpair (or a pseudo-terminal for a serial
// line); the test plays the caller on the other end, typing bytes and reading
// exactly what the caller's terminal got.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "session/session_steps.h"
#include "support/screen_capture.h"
#include "support/seams.h"
#include "term/term.h"

class TermTest : public ::testing::Test {
protected:
    // Time passes only on the test clock: waiting for a key costs no real time,
    // so time-outs and idle ticks come at once.
    test_clock clock;
    // The caller's end; closed, and tcfg put back, after TearDown.
    screen_capture capture{{.ansi = true, .nonblocking_caller = true}};
    int& door_fd = capture.door_fd;      // a test may reopen the link on it as a serial line
    int& caller_fd = capture.caller_fd;  // a test may close it (and set -1) to hang up

    void SetUp() override {
        ASSERT_TRUE(capture.ok);
        // A forgotten key ends a test with a time-out (on the test clock) instead
        // of hanging it.
        start_test_terminal(term_cfg{1, 24, 0, 5, 0});
    }

    void TearDown() override { session_reset(); }

    // Moves the link to a pseudo-terminal opened as a serial line, the kind of
    // handle a BBS passes for a modem caller; the test keeps the far end.
    void reopen_as_serial() {
        int far = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(far, 0);
        ASSERT_EQ(grantpt(far), 0);
        ASSERT_EQ(unlockpt(far), 0);
        int near = open(ptsname(far), O_RDWR | O_NOCTTY);
        ASSERT_GE(near, 0);
        ASSERT_EQ(fcntl(far, F_SETFL, fcntl(far, F_GETFL) | O_NONBLOCK), 0);
        comm_close();
        close(door_fd);
        close(caller_fd);
        door_fd = near;
        caller_fd = far;
        ASSERT_EQ(comm_open(1, door_fd, 0), 0);
    }

    // Bytes the caller types.
    void type(std::string_view bytes) const { capture.type(bytes); }

    // Everything the caller has received so far, byte for byte.
    std::string received() const { return capture.take_raw(); }
};

// ANSI sequence for a DOS foreground on black, as the terminal sends it.
inline std::string ansi(const char* params) { return std::string("\x1b[0;") + params + "m"; }
