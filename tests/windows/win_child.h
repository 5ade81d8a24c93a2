// A second process for tests about processes: this test program started again
// with its standard input and output on pipes.
#pragma once

#include "platform/win32_headers.h"

#include <string>

// First argument that turns this program into the lock-holding node.
constexpr const char* win_child_hold_lock = "--hold-lock";

// The child: takes the lock on path, says "locked\n", and on any line from its
// standard input says "unlocking\n", unlocks and ends; exit 0.
int hold_lock_child(const char* path);

// This program started as a child; talks over its standard input and output.
struct win_child {
    HANDLE proc = nullptr;
    HANDLE to = nullptr;    // its standard input
    HANDLE from = nullptr;  // its standard output
    bool start(const std::string& args);
    // Next line the child writes (without the newline); empty when it ended.
    std::string line();
    void say(const char* text);
    // Exit code once it ends within ms; -1 when it does not (then it is killed).
    int finish(DWORD ms);
    void kill();
    ~win_child();
};

// True under Wine. Wine 8's Winsock refuses a socket handle that its own process
// did not create (inherited or duplicated: getsockopt, getpeername and send give
// WSAENOTSOCK), so a door session over an inherited socket runs on Windows only.
bool running_under_wine();

#define SKIP_INHERITED_SOCKET_UNDER_WINE() \
    if (running_under_wine()) GTEST_SKIP() << "Wine cannot hand a socket to another process"
