// The local terminal on POSIX systems: raw keys from standard input, the caller's
// screen mirrored on standard output, and terminate signals turned into an
// orderly end of the session.
#include "platform/platform.h"
#include "platform/posix_internal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

volatile std::sig_atomic_t g_ctrl_close = 0;

namespace {

int g_cout_ok = 0;         // output is mirrored: wanted, and standard output is a terminal
int g_cin_ok = 0;          // standard input is a terminal in raw mode, read for keys
int g_cin_saved = 0;       // g_cin_mode holds the mode to put back
struct termios g_cin_mode; // the input mode found by con_init
int g_sig_saved = 0;       // g_old_sig holds the handlers con_init replaced
int g_atexit_done = 0;     // the exit hook is registered (once per process)

constexpr int close_signals[] = {SIGHUP, SIGTERM, SIGINT};
struct sigaction g_old_sig[3];

extern "C" void on_close_signal(int) {
    g_ctrl_close = 1;
}

// Writes all bytes to standard output, giving up on the first real error (a
// hung-up terminal must not stop the session).
void out_all(const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(STDOUT_FILENO, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// True when this process may take the terminal on fd: not a background job, where
// changing its mode or reading would stop us.
bool own_terminal(int fd) {
    if (!::isatty(fd)) return false;
    pid_t fg = ::tcgetpgrp(fd);
    return fg < 0 || fg == ::getpgrp();  // no job control on it: ours to use
}

void restore_at_exit() {
    con_done();
}

}  // namespace

int con_input_fd() {
    return g_cin_ok ? STDIN_FILENO : -1;
}

void con_init(int mirror) {
    // A dead caller's socket or a closed pipe must end in a failed write, not a kill.
    ::signal(SIGPIPE, SIG_IGN);
    if (!g_sig_saved) {
        struct sigaction sa {};
        sa.sa_handler = on_close_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no restart: a wait in poll wakes up and the poll sees the flag
        for (int i = 0; i < 3; i++) ::sigaction(close_signals[i], &sa, &g_old_sig[i]);
        g_sig_saved = 1;
    }

    g_cout_ok = mirror && own_terminal(STDOUT_FILENO);

    if (!g_cin_ok && own_terminal(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &g_cin_mode) == 0) {
        struct termios raw = g_cin_mode;
        // Every key as it is typed, unechoed; Ctrl-C, Ctrl-S and Ctrl-Z arrive as
        // characters and Enter as CR. Output processing stays as it was.
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {
            g_cin_saved = 1;
            g_cin_ok = 1;
        }
    }
    if (!g_atexit_done && std::atexit(restore_at_exit) == 0) g_atexit_done = 1;
}

void con_title(const char* text) {
    if (!g_cout_ok || !text) return;
    // ESC ] 0 ; title BEL. Control characters are left out: they could end the
    // sequence early and turn the rest of the caller's name into commands.
    char seq[300];
    size_t n = 0;
    seq[n++] = '\033';
    seq[n++] = ']';
    seq[n++] = '0';
    seq[n++] = ';';
    for (const char* p = text; *p && n < sizeof seq - 1; p++) {
        auto c = static_cast<unsigned char>(*p);
        if (c >= 32 && c != 127) seq[n++] = static_cast<char>(c);
    }
    seq[n++] = '\a';
    out_all(seq, n);
}

void con_write(const void* bytes, int32_t count) {
    if (!g_cout_ok || !bytes || count <= 0) return;
    // The terminal renders ANSI itself; only the bell stays off the local screen.
    auto* p = static_cast<const char*>(bytes);
    const char* end = p + count;
    while (p < end) {
        auto* bel = static_cast<const char*>(std::memchr(p, '\a', static_cast<size_t>(end - p)));
        const char* stop = bel ? bel : end;
        out_all(p, static_cast<size_t>(stop - p));
        p = bel ? bel + 1 : end;
    }
}

int con_poll_key() {
    if (!g_cin_ok) return -1;
    struct pollfd pfd {STDIN_FILENO, POLLIN, 0};
    if (::poll(&pfd, 1, 0) <= 0) return -1;
    unsigned char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
    // End of input or an error on a terminal that said it was readable: the
    // terminal hung up. Stop reading it and end the session as for SIGHUP.
    g_cin_ok = 0;
    g_ctrl_close = 1;
    return -1;
}

int con_present() {
    return ::isatty(STDIN_FILENO) ? 1 : 0;
}

void con_done() {
    if (g_cin_saved) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_cin_mode);
        g_cin_saved = 0;
    }
    g_cin_ok = 0;
    g_cout_ok = 0;
    if (g_sig_saved) {
        for (int i = 0; i < 3; i++) ::sigaction(close_signals[i], &g_old_sig[i], nullptr);
        g_sig_saved = 0;
    }
}
