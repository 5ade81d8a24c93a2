// The caller's link on POSIX systems: an inherited connected stream socket, a
// serial terminal device (inherited or opened by port number), or nothing.
#include "platform/comm_link.h"
#include "platform/platform.h"
#include "platform/posix_internal.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int send_limit_ms = 5000;  // a caller who takes nothing for this long is gone

int g_sock = -1;              // the socket
int g_com = -1;               // the serial device
int g_com_owned = 0;          // we opened g_com ourselves (by port number)
int g_com_flags = -1;         // file status flags of an inherited g_com, put back at close

// Waits up to ms for fd to become ready for events; >0 ready, 0 timed out, <0 failed.
// A signal cuts the wait short and counts as ready, so the caller looks again.
int wait_fd(int fd, short events, int32_t ms) {
    struct pollfd pfd {fd, events, 0};
    int r = ::poll(&pfd, 1, ms < 0 ? 0 : ms);
    if (r < 0 && errno == EINTR) return 1;
    if (r > 0 && (pfd.revents & POLLNVAL)) return -1;
    return r;
}

// Termios speed constant for a line speed, or B0 for one we do not know.
speed_t speed_code(int32_t baud) {
    struct entry {
        int32_t baud;
        speed_t code;
    };
    static constexpr entry speeds[] = {
        {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
        {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
        {921600, B921600},
    };
    for (const entry& e : speeds)
        if (e.baud == baud) return e.code;
    return B0;
}

// 8N1, raw bytes both ways, hardware flow control, DTR up, and the caller's speed
// when it is given and known. A port that refuses any of it keeps what it had.
void set_line(int fd, int32_t baud) {
    struct termios tio {};
    if (::tcgetattr(fd, &tio) != 0) return;
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8 | CREAD | CRTSCTS;
    tio.c_cc[VMIN] = 0;  // a read returns at once with whatever has arrived
    tio.c_cc[VTIME] = 0;
    speed_t sp = baud > 0 ? speed_code(baud) : B0;
    if (sp != B0) {
        ::cfsetispeed(&tio, sp);
        ::cfsetospeed(&tio, sp);
    }
    ::tcsetattr(fd, TCSANOW, &tio);
    int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIS, &dtr);
}

}  // namespace

int link_open_serial(int32_t handle, int32_t baud) {
    if (handle < 0) {
        if (handle == INT32_MIN) return -1;
        char dev[32];
        // The BBS counts ports from 1 (COM1), the system from 0 (ttyS0).
        std::snprintf(dev, sizeof dev, "/dev/ttyS%ld", static_cast<long>(-handle) - 1);
        int fd;
        do {
            fd = ::open(dev, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return -1;
        g_com = fd;
        g_com_owned = 1;
    } else {
        // Only a terminal device is a serial line. Anything else handed over as one
        // (a game file, a pipe, the door's own lock file) would get the caller's
        // screens written into it and be read back as keys.
        if (!::isatty(handle)) return -1;
        int fl = ::fcntl(handle, F_GETFL);
        if (fl < 0) return -1;  // no open descriptor of that number
        // Writes must not block beyond the send limit, so the port goes
        // non-blocking while we use it; its own flags come back at comm_close.
        if (!(fl & O_NONBLOCK) && ::fcntl(handle, F_SETFL, fl | O_NONBLOCK) != 0) return -1;
        g_com = handle;
        g_com_owned = 0;
        g_com_flags = fl;
    }
    if (::isatty(g_com)) set_line(g_com, baud);
    g_link.last_cd_check = plat_ms();
    return 0;
}

int link_open_socket(int32_t handle) {
    if (handle < 0) return -1;
    int type = 0;
    socklen_t len = sizeof type;
    // A file or pipe handed over as a socket fails here; so does a datagram socket,
    // which cannot carry a terminal session.
    if (::getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM)
        return -1;
    g_sock = handle;
    return 0;
}

void link_send_socket(const unsigned char* p, int32_t n) {
    while (n > 0) {
        // Per-call flags leave the BBS's socket as it was; no SIGPIPE on a dead peer.
        ssize_t w = ::send(g_sock, p, static_cast<size_t>(n), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            p += w;
            n -= static_cast<int32_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) {
            uint32_t start = plat_ms();
            int r = 0;
            for (;;) {  // a signal wakes the wait early; the limit still holds
                int32_t left = send_limit_ms - static_cast<int32_t>(plat_ms() - start);
                if (left <= 0) break;
                struct pollfd pfd {g_sock, POLLOUT, 0};
                r = ::poll(&pfd, 1, left);
                if (r < 0 && errno == EINTR) continue;
                break;
            }
            if (r > 0) continue;
        }
        g_link.hung = 1;
        return;
    }
}

void link_send_serial(const unsigned char* p, int32_t n) {
    uint32_t start = plat_ms();
    while (n > 0) {
        ssize_t w = ::write(g_com, p, static_cast<size_t>(n));
        if (w > 0) {
            p += w;
            n -= static_cast<int32_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            // The whole block gets the limit, however many pieces it goes out in.
            int32_t left = send_limit_ms - static_cast<int32_t>(plat_ms() - start);
            if (left > 0 && wait_fd(g_com, POLLOUT, left) > 0) continue;
        }
        g_link.hung = 1;
        return;
    }
}

int link_poll_socket() {
    // No poll first: a socket with nothing to read answers at once, and a key
    // costs one system call less.
    ssize_t n = ::recv(g_sock, g_link.rbuf, sizeof g_link.rbuf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return -1;
    if (n <= 0) return link_gone();  // an error, or the peer closed the connection
    g_link.rpos = 0;
    g_link.rlen = static_cast<int>(n);
    return link_take_byte();
}

int link_poll_serial() {
    uint32_t now = plat_ms();
    if (now - g_link.last_cd_check > link_cd_check_ms) {
        g_link.last_cd_check = now;
        int bits = 0;
        // A port that cannot report its modem lines (a pseudo-terminal, a null
        // modem without status) counts as connected.
        if (::ioctl(g_com, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CD)) return link_gone();
    }
    int r = wait_fd(g_com, POLLIN, 0);
    if (r == 0) return -1;
    if (r < 0) return link_gone();
    ssize_t n = ::read(g_com, g_link.rbuf, sizeof g_link.rbuf);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return -1;
    // Readable yet nothing to read is the end of the line: the other side hung up.
    if (n <= 0) return link_gone();
    g_link.rpos = 0;
    g_link.rlen = static_cast<int>(n);
    return link_take_byte();
}

int comm_wait(int32_t ms) {
    if (g_link.rpos < g_link.rlen) return 1;
    int cin = con_input_fd();
    if (plat_clock_is_set()) {
        // Test time: look without waiting; when nothing is there, the wait passes
        // on the test clock at once.
        int r = 0;
        if (g_link.type == 2 && !g_link.hung) r = wait_fd(g_sock, POLLIN, 0);
        else if (g_link.type == 1) r = wait_fd(g_com, POLLIN, 0);
        else if (cin >= 0) r = wait_fd(cin, POLLIN, 0);
        if (r != 0) return 1;
        plat_clock_advance_ms(ms < 0 ? 0 : ms);
        return 0;
    }
    if (g_link.type == 2 && !g_link.hung) {
        // The sysop may type along on the console: his keys end the wait too, so the
        // key wait can sleep long slices without making him wait for them.
        struct pollfd pfd[2] = {{g_sock, POLLIN, 0}, {cin, POLLIN, 0}};
        int r = ::poll(pfd, cin >= 0 ? 2 : 1, ms < 0 ? 0 : ms);
        return r != 0 ? 1 : 0;
    }
    if (g_link.type == 0 && cin >= 0) return wait_fd(cin, POLLIN, ms) != 0 ? 1 : 0;
    plat_sleep(ms < 20 ? ms : 20);
    return 0;
}

bool link_closed_by_console() {
    return g_ctrl_close != 0;
}

void link_release() {
    if (g_com >= 0) {
        if (g_com_owned)
            ::close(g_com);
        else if (g_com_flags >= 0)
            ::fcntl(g_com, F_SETFL, g_com_flags);
    }
    g_com = -1;
    g_com_owned = 0;
    g_com_flags = -1;
    g_sock = -1;
}

int comm_peer(char* out, int32_t size) {
    if (g_link.type != link_socket || g_sock < 0 || size <= 0) return 0;
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(g_sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    if (a.ss_family != AF_INET && a.ss_family != AF_INET6) return 0;
    return ::getnameinfo(reinterpret_cast<sockaddr*>(&a), len, out, static_cast<socklen_t>(size), nullptr, 0,
                         NI_NUMERICHOST) == 0;
}
