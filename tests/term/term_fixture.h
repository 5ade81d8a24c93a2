// A terminal wired to one end of a socketpair; the test plays the caller on the
// other end, typing bytes and reading exactly what the caller's terminal got.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/platform.h"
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

    void TearDown() override {
        t_idle_hook = nullptr;
        t_global_hook = nullptr;
    }

    // Bytes the caller types.
    void type(std::string_view bytes) const { capture.type(bytes); }

    // Everything the caller has received so far, byte for byte.
    std::string received() const { return capture.take_raw(); }
};

// ANSI sequence for a DOS foreground on black, as the terminal sends it.
inline std::string ansi(const char* params) { return std::string("\x1b[0;") + params + "m"; }
