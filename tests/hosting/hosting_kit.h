// The hosting tests' shared steps: listeners started as a sysop starts them, and a
// telnet caller of the standalone door who registers, plays and leaves.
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
#include "support/session_driver.h"

inline int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

inline std::string tool(const char* name) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/", "/usr/sbin/", "/sbin/"}) {
        std::string p = std::string(dir) + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

// A listener started the way a sysop starts one; stopped (by its process id) at
// the end of the test. The doors it started end when their callers hang up.
struct listener {
    int pid = -1;
    explicit listener(std::vector<std::string> argv) {
        pid = fork();
        if (pid == 0) {
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            if (!getenv("ZQ64_TEST_SHOW_STDERR")) dup2(devnull, 2);
            std::vector<char*> a;
            for (auto& s : argv) a.push_back(s.data());
            a.push_back(nullptr);
            execv(a[0], a.data());
            _exit(127);
        }
    }
    ~listener() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int st = 0;
        waitpid(pid, &st, 0);
    }
    listener(const listener&) = delete;
    listener& operator=(const listener&) = delete;
};

// socat on a fresh port: each connection runs the door with the socket as its
// standard input and output, one process per caller (EXEC ... nofork).
inline std::vector<std::string> socat_standalone(int port, const game_dir& g) {
    return {tool("socat"), "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
            std::string("EXEC:") + ZQ64_BIN + " -H 0 -P " + g.path + ",nofork"};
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

