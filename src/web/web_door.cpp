// The doors the gateway runs: one standalone zq64 per caller, handed one end of a
// socket pair as its inherited socket, and reaped when it ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "web/web.h"

pid_t web_door_start(const std::string& addr, int* door_fd) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        std::fprintf(stderr, "zq64-web: no socket pair for %s: %s\n", addr.c_str(), std::strerror(errno));
        return -1;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        // The door's socket is descriptor 3 (inherited, no close-on-exec); standard
        // input and output are nothing, standard error is the gateway's (the journal).
        if (sv[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else if (::dup2(sv[1], 3) != 3)
            _exit(127);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
        }
        ::close_range(4, ~0U, 0);
        // The gateway ignores SIGPIPE; a door starts with the usual signals.
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // The door sees a Unix socket with no address of its own; this names the caller.
        ::setenv("ZQ64_CALLER_ADDR", addr.c_str(), 1);
        const char* argv[] = {web.opt.door.c_str(), "-H", "3", "-NOLOCAL", "-P", web.opt.game_dir.c_str(), nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        std::fprintf(stderr, "zq64-web: cannot start %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    ::close(sv[1]);
    if (pid < 0) {
        std::fprintf(stderr, "zq64-web: no process for %s: %s\n", addr.c_str(), std::strerror(errno));
        ::close(sv[0]);
        return -1;
    }
    web.doors[pid] = addr;
    ++web.doors_by_addr[addr];
    *door_fd = sv[0];
    return pid;
}

void web_doors_reap() {
    int st = 0;
    pid_t pid;
    while ((pid = ::waitpid(-1, &st, WNOHANG)) > 0) {
        auto it = web.doors.find(pid);
        if (it == web.doors.end()) continue;
        if (--web.doors_by_addr[it->second] <= 0) web.doors_by_addr.erase(it->second);
        if (WIFSIGNALED(st))
            std::fprintf(stderr, "zq64-web: door %d for %s killed by signal %d\n", static_cast<int>(pid),
                         it->second.c_str(), WTERMSIG(st));
        else if (WEXITSTATUS(st) != 0)
            std::fprintf(stderr, "zq64-web: door %d for %s ended with code %d\n", static_cast<int>(pid),
                         it->second.c_str(), WEXITSTATUS(st));
        web.doors.erase(it);
    }
}
