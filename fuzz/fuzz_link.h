// What the fuzz targets share: a caller's link over a socketpair whose keys are
// all typed up front (the caller then hangs up, so every session ends), whose
// output is read away by a thread so the door never waits on a full socket, and
// a scratch directory of the process's own.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "platform/platform.h"
#include "term/term.h"

// Stops the fuzzer with a named reason: an input that breaks a property the code
// promises counts as a crash, and is saved like one.
#define FUZZ_CHECK(cond)                                                       \
    do {                                                                       \
        if (!(cond)) {                                                         \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond,     \
                         __FILE__, __LINE__);                                  \
            std::abort();                                                      \
        }                                                                      \
    } while (0)

// One link for one input. keep_output: the caller's bytes are collected (read them
// with take_output once the door is done); otherwise a thread drops them.
struct fuzz_link {
    int door_fd = -1;
    int caller_fd = -1;
    std::thread drain;
    std::string output;

    fuzz_link(std::string_view keys, bool keep_output = false) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
        door_fd = sv[0];
        caller_fd = sv[1];
        // Keys beyond what the socket holds would block the writer; an input that
        // long is cut (the fuzzer's inputs stay far below it).
        if (keys.size() > 60000) keys = keys.substr(0, 60000);
        size_t put = 0;
        while (put < keys.size()) {
            ssize_t n = write(caller_fd, keys.data() + put, keys.size() - put);
            if (n <= 0) std::abort();
            put += static_cast<size_t>(n);
        }
        shutdown(caller_fd, SHUT_WR);  // after the keys the caller is gone
        if (!keep_output)
            drain = std::thread([fd = caller_fd] {
                char buf[8192];
                while (read(fd, buf, sizeof buf) > 0) {
                }
            });
        if (comm_open(link_socket, door_fd, 0) != 0) std::abort();
    }

    // Everything the caller got so far (only with keep_output).
    std::string take_output() {
        t_flush();  // the terminal collects output until a flush point
        char buf[8192];
        for (;;) {
            ssize_t n = recv(caller_fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            output.append(buf, static_cast<size_t>(n));
        }
        return output;
    }

    ~fuzz_link() {
        comm_close();
        shutdown(door_fd, SHUT_RDWR);  // ends the drain thread's read
        if (drain.joinable()) drain.join();
        close(door_fd);
        close(caller_fd);
    }
    fuzz_link(const fuzz_link&) = delete;
    fuzz_link& operator=(const fuzz_link&) = delete;
};

// A scratch directory for this fuzzing process, made once, reused by every input
// and removed when the process exits.
inline const std::string& fuzz_scratch_dir() {
    // The name is kept in a plain array: the removal at exit runs after the
    // string's own destructor.
    static char name[] = "/tmp/zq64fuzz.XXXXXX";
    static const std::string dir = [] {
        if (!mkdtemp(name)) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(name, ec);
        });
        return std::string(name);
    }();
    return dir;
}

// Replaces a file's content; aborts when the scratch directory cannot be written.
inline void fuzz_write_file(const std::string& path, const void* bytes, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(bytes, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// Starts the terminal afresh on the test clock, which never waits in real time:
// an escape sequence's time limit or an idle tick passes at once.
inline void fuzz_terminal(int ansi, int lines, int idle_secs) {
    plat_clock_set(1700000000);
    tcfg = term_cfg{ansi, lines, 0, idle_secs, 0};
    t_idle_hook = nullptr;
    t_global_hook = nullptr;
    t_global_chars = "";
    t_init();
}
