// The caller's end of the door's link in a test (see screen_capture.h).
#include "support/screen_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/platform.h"

screen_capture::screen_capture(capture_opts opts) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
        ADD_FAILURE() << "socketpair";
        return;
    }
    door_fd = sv[0];
    caller_fd = sv[1];
    if (opts.nonblocking_caller && fcntl(caller_fd, F_SETFL, O_NONBLOCK) != 0) {
        ADD_FAILURE() << "O_NONBLOCK on the caller's end";
        return;
    }
    tcfg.ansi = opts.ansi ? 1 : 0;
    tcfg.local_echo = 0;
    // What an earlier link did not take is dropped with it (the link is closed:
    // sending goes nowhere), so it cannot show up on this caller's screen.
    t_flush();
    // A socket link has no speed; the baud only matters to a serial port.
    if (comm_open(2, door_fd, 0) != 0) {
        ADD_FAILURE() << "comm_open";
        return;
    }
    ok = true;
}

screen_capture::~screen_capture() {
    comm_close();
    if (door_fd >= 0) close(door_fd);
    if (caller_fd >= 0) close(caller_fd);
    tcfg = saved_tcfg;
}

void screen_capture::type(std::string_view keys) const {
    ASSERT_EQ(write(caller_fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

std::string screen_capture::take_raw() const {
    // The terminal collects output until a flush point; the caller reads what the
    // door has printed so far (held back while the game lock is held, as for a
    // real caller).
    t_flush();
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = recv(caller_fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == ENOTSOCK) break;
        if (n <= 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
    // A pseudo-terminal (a serial line) hands written bytes to its far end a
    // moment later: read until it has been quiet for a while.
    pollfd p{caller_fd, POLLIN, 0};
    while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
        ssize_t n = read(caller_fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

std::string screen_capture::take() const {
    std::string text;
    for (char c : take_raw())
        if (c != '\r') text += c;
    return text;
}

void start_test_terminal(const term_cfg& c) {
    tcfg = c;
    t_idle_hook = nullptr;
    t_global_hook = nullptr;
    t_global_chars = "";
    t_init();
}
