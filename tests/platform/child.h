// Runs a piece of a test in a forked process, for contracts about processes and
// for tests that change process-wide state (signals, the link, the terminal).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "support/lock_watch.h"

// Exit code of body run in a child (0 = every check there passed), or 128 + the
// signal that killed it, or -1 when the fork failed.
inline int run_in_child(const std::function<int()>& body, bool normal_exit = false) {
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int code = body();
        if (normal_exit) std::exit(code);  // runs the exit hooks as a real program would
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Exit code of a running child once it ends within ms; -1 when it does not (it is
// then killed) or is no child of ours any more.
inline int finish_within(pid_t pid, int ms) {
    for (int waited = 0;; waited += 10) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        if (r < 0) return -1;
        if (waited >= ms) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(10000);
    }
}

// True when the child is blocked waiting for the lock on path: its request shows
// in the system's lock table (a fence, not a fixed wait) and it has not ended.
inline bool waits_for_the_lock(pid_t pid, const std::string& path) {
    int status = 0;
    return lock_has_waiter(path) && ::waitpid(pid, &status, WNOHANG) == 0;
}
