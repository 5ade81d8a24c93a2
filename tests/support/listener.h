// Listeners started the way a sysop starts them (socat, systemd's socket
// activation, zq64-web), for the tests and the benchmarks that call the door over
// the network: found on the usual paths, stopped by their process id.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// The full path of a program on the usual paths, or empty when it is missing.
inline std::string tool(const char* name) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/", "/usr/sbin/", "/sbin/"}) {
        std::string p = std::string(dir) + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

// A listener process, stopped (by its process id) when this goes out of scope. The
// doors it started end when their callers hang up. Its standard error is dropped
// (shown with ZQ64_TEST_SHOW_STDERR set), or kept on the pipe `err` for the caller
// to read when asked for.
struct listener {
    int pid = -1;
    int err = -1;
    explicit listener(std::vector<std::string> argv, bool keep_stderr = false) {
        int p[2] = {-1, -1};
        if (keep_stderr && pipe(p) != 0) return;
        pid = fork();
        if (pid == 0) {
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            if (keep_stderr)
                dup2(p[1], 2);
            else if (!getenv("ZQ64_TEST_SHOW_STDERR"))
                dup2(devnull, 2);
            std::vector<char*> a;
            for (auto& s : argv) a.push_back(s.data());
            a.push_back(nullptr);
            execv(a[0], a.data());
            _exit(127);
        }
        if (keep_stderr) {
            close(p[1]);
            err = p[0];
        }
    }
    ~listener() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int st = 0;
            waitpid(pid, &st, 0);
        }
        if (err >= 0) close(err);
    }
    // The next line of its standard error (without the line end); empty at its end.
    std::string err_line() {
        std::string line;
        char ch;
        while (err >= 0 && read(err, &ch, 1) == 1 && ch != '\n') line += ch;
        return line;
    }
    listener(const listener&) = delete;
    listener& operator=(const listener&) = delete;
};

// socat on a fresh port: each connection runs the door of the game in game_path
// with the socket as its standard input and output, one process per caller
// (EXEC ... nofork). The queue of connections not yet taken holds many (socat's
// own 5 overflow under a flood of callers, and the system then leaves a caller
// connected to nothing, not even refused).
inline std::vector<std::string> socat_standalone(int port, const std::string& game_path) {
    return {tool("socat"), "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork,backlog=128",
            std::string("EXEC:") + ZQ64_BIN + " -H 0 -P " + game_path + ",nofork"};
}
