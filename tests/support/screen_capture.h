// The caller's end of the door's link in a test: a socketpair whose one end the
// door uses as its BBS socket while the test types keys into the other end and
// reads back what the caller was sent. The terminal settings are put back after.
#pragma once

#include <string>
#include <string_view>

#include "term/term.h"

// How the capture sets up the caller's end.
struct capture_opts {
    bool ansi = false;                // tcfg.ansi: colour sequences instead of plain text
    bool nonblocking_caller = false;  // the test's end never blocks, for reads or writes
};

// Opened when made (failures are added to the running test), closed when it goes
// out of scope: the link, both ends, and tcfg as it was before.
struct screen_capture {
    int door_fd = -1;      // the end handed to comm_open as the BBS's socket
    int caller_fd = -1;    // the test's end; a test may close it (and set -1) to hang up
    bool ok = false;       // true when the pair was made and the door's link opened on it
    term_cfg saved_tcfg = tcfg;

    explicit screen_capture(capture_opts opts = {});
    ~screen_capture();
    screen_capture(const screen_capture&) = delete;
    screen_capture& operator=(const screen_capture&) = delete;

    // Writes keys for the door to read; every byte is written or the test fails.
    void type(std::string_view keys) const;
    // Everything received since the last take, with CR removed (CR LF reads as "\n").
    std::string take() const;
    // Everything received since the last take, byte for byte.
    std::string take_raw() const;
};

// Starts the terminal afresh with settings c: no idle or global-key hook, no
// global keys, and t_init's clean state (the clock of the last key starts now).
void start_test_terminal(const term_cfg& c);
