// The hosting tests' shared steps: a telnet caller of the standalone door who
// registers, plays and leaves (the listeners are support/listener.h's).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/door_game.h"
#include "support/listener.h"
#include "support/session_driver.h"

inline int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A telnet caller of the standalone door.
inline void call(caller& c, int port) {
    c.node = telnet_connect(port);
    c.seen = 0;
    ASSERT_GE(c.node.fd, 0) << "no listener on port " << port;
}

// Logs in as a known trader with pw; stops where the door answers the password.
inline void log_in(caller& c, const std::string& name, const std::string& pw) {
    ASSERT_TRUE(see(c, "Your trader's name, or a new one: ", 20000)) << c.screen();
    type(c, name + "\r");
    ASSERT_TRUE(see(c, "Password: ")) << c.screen();
    type(c, pw + "\r");
}

// True when the door closes the connection within 10 seconds.
inline bool closed_by_door(caller& c) {
    const int64_t end = now_ms() + 10000;
    while (now_ms() < end) {
        pollfd p{c.node.fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[512];
        if (recv(c.node.fd, buf, sizeof buf, 0) <= 0) return true;
    }
    return false;
}

// Quits at the prompt; the door ends and closes the connection.
inline void quit_call(caller& c) {
    type(c, "Q");
    ASSERT_TRUE(see(c, "Are you sure you want to leave the game?")) << c.screen();
    type(c, "Y");
    ASSERT_TRUE(see(c, "Safe travels, trader.")) << c.screen();
    EXPECT_TRUE(closed_by_door(c));
}

// Kirk (password "Enterprise1") registers through the listener at port and leaves.
inline void kirk_registers_and_leaves(int port) {
    caller kirk;
    call(kirk, port);
    register_standalone(kirk, "Kirk", "Enterprise1");
    quit_call(kirk);
}
