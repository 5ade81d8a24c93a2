// The caller's link on Windows: the BBS's inherited Winsock socket, a COM port
// (inherited or opened by number), or nothing.
#include "platform/comm_link.h"
#include "platform/platform.h"
#include "platform/win32_internal.h"

#include <ws2tcpip.h>

#include <cstdio>

namespace {

constexpr DWORD send_limit_ms = 5000;  // a caller who takes nothing for this long is gone
constexpr int wsa_would_block = 10035;  // WSAEWOULDBLOCK
constexpr int wsa_no_buffers = 10055;   // WSAENOBUFS

int g_wsa = 0;                         // the socket library is started
SOCKET g_sock = INVALID_SOCKET;        // the socket
int g_sndtimeo_saved = 0;              // g_sndtimeo holds the socket's own send time-out
DWORD g_sndtimeo = 0;
HANDLE g_com = INVALID_HANDLE_VALUE;   // the serial port
int g_com_owned = 0;                   // we opened g_com ourselves (by port number)
int g_com_saved = 0;                   // g_com_dcb / g_com_to hold an inherited port's settings
DCB g_com_dcb;
COMMTIMEOUTS g_com_to;

// Waits up to ms for the socket to become readable (or writable); >0 ready,
// 0 timed out, <0 failed.
int wait_sock(bool for_write, int32_t ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(g_sock, &set);
    timeval tv{};
    if (ms > 0) {
        tv.tv_sec = ms / 1000;
        tv.tv_usec = (ms % 1000) * 1000;
    }
    int r = ::select(0, for_write ? nullptr : &set, for_write ? &set : nullptr, nullptr, &tv);
    return r == SOCKET_ERROR ? -1 : r;
}

// 8N1, raw bytes, CTS flow control, DTR on, RTS in handshake mode and the caller's
// speed when given. A port that will not report its settings keeps them all.
void set_line(int32_t baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(g_com, &dcb)) return;
    if (!g_com_owned) {
        g_com_dcb = dcb;
        g_com_saved = ::GetCommTimeouts(g_com, &g_com_to) ? 1 : 0;
    }
    if (baud > 0) dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = TRUE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    dcb.fAbortOnError = FALSE;
    ::SetCommState(g_com, &dcb);  // refused: the port keeps its configuration
}

}  // namespace

int link_open_serial(int32_t handle, int32_t baud) {
    if (handle < 0) {
        if (handle == INT32_MIN) return -1;
        char dev[32];
        std::snprintf(dev, sizeof dev, "\\\\.\\COM%ld", -static_cast<long>(handle));
        HANDLE h = ::CreateFileA(dev, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return -1;
        g_com = h;
        g_com_owned = 1;
    } else {
        HANDLE h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle));
        // A serial port is a character device; a file, pipe or closed handle
        // handed over as one is refused.
        if (::GetFileType(h) != FILE_TYPE_CHAR) return -1;
        g_com = h;
        g_com_owned = 0;
    }
    set_line(baud);
    // Reads return at once with whatever has arrived; a write gives up after the
    // send limit in total.
    COMMTIMEOUTS to{};
    to.ReadIntervalTimeout = MAXDWORD;
    to.ReadTotalTimeoutMultiplier = 0;
    to.ReadTotalTimeoutConstant = 0;
    to.WriteTotalTimeoutMultiplier = 0;
    to.WriteTotalTimeoutConstant = send_limit_ms;
    ::SetCommTimeouts(g_com, &to);
    g_link.last_cd_check = plat_ms();
    return 0;
}

int link_open_socket(int32_t handle) {
    if (handle < 0) return -1;
    WSADATA wd;
    if (::WSAStartup(MAKEWORD(2, 2), &wd) != 0 && ::WSAStartup(MAKEWORD(1, 1), &wd) != 0) return -1;
    g_wsa = 1;
    SOCKET s = static_cast<SOCKET>(handle);
    int type = 0;
    int len = sizeof type;
    // A file or pipe handle fails here; so does a datagram socket, which cannot
    // carry a terminal session.
    if (::getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) != 0 ||
        type != SOCK_STREAM)
        return -1;
    g_sock = s;
    // The BBS's socket usually blocks: a send time-out keeps a caller who reads
    // nothing from holding us in send for ever. Its own value comes back at close.
    DWORD old = 0;
    len = sizeof old;
    if (::getsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&old), &len) == 0) {
        g_sndtimeo = old;
        g_sndtimeo_saved = 1;
    }
    DWORD limit = send_limit_ms;
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    return 0;
}

void link_send_socket(const unsigned char* p, int32_t n) {
    while (n > 0) {
        // Wait for room first, so that even a blocking socket never holds us
        // longer than the limit.
        if (wait_sock(true, static_cast<int32_t>(send_limit_ms)) <= 0) break;
        int w = ::send(g_sock, reinterpret_cast<const char*>(p), n, 0);
        if (w > 0) {
            p += w;
            n -= w;
            continue;
        }
        int err = ::WSAGetLastError();
        if (w == SOCKET_ERROR && (err == wsa_would_block || err == wsa_no_buffers)) continue;
        break;
    }
    if (n > 0) g_link.hung = 1;
}

void link_send_serial(const unsigned char* p, int32_t n) {
    DWORD w = 0;
    // One write of the whole block; the port's write time-out is the send limit,
    // and a block that did not get out in it means the caller is gone.
    if (!::WriteFile(g_com, p, static_cast<DWORD>(n), &w, nullptr) || w != static_cast<DWORD>(n))
        g_link.hung = 1;
}

int link_poll_socket() {
    int r = wait_sock(false, 0);
    if (r == 0) return -1;
    if (r < 0) return link_gone();
    int n = ::recv(g_sock, reinterpret_cast<char*>(g_link.rbuf), sizeof g_link.rbuf, 0);
    if (n == SOCKET_ERROR && ::WSAGetLastError() == wsa_would_block) return -1;
    if (n <= 0) return link_gone();  // an error, or the peer closed the connection
    g_link.rpos = 0;
    g_link.rlen = n;
    return link_take_byte();
}

int link_poll_serial() {
    uint32_t now = plat_ms();
    if (now - g_link.last_cd_check > link_cd_check_ms) {
        g_link.last_cd_check = now;
        DWORD bits = 0;
        // A port that cannot report its modem lines counts as connected.
        if (::GetCommModemStatus(g_com, &bits) && !(bits & MS_RLSD_ON)) return link_gone();
    }
    DWORD n = 0;
    if (!::ReadFile(g_com, g_link.rbuf, sizeof g_link.rbuf, &n, nullptr)) return link_gone();
    if (n == 0) return -1;
    g_link.rpos = 0;
    g_link.rlen = static_cast<int>(n);
    return link_take_byte();
}

int comm_wait(int32_t ms) {
    if (g_link.rpos < g_link.rlen) return 1;
    if (ms < 0) ms = 0;
    HANDLE cin = con_input_handle();
    if (plat_clock_is_set()) {
        // Test time: look without waiting; when nothing is there, the wait passes
        // on the test clock at once.
        int r = 0;
        if (g_link.type == 2 && !g_link.hung) r = wait_sock(false, 0);
        else if (g_link.type == 0 && cin) r = ::WaitForSingleObject(cin, 0) == WAIT_OBJECT_0;
        if (r != 0) return 1;
        plat_clock_advance_ms(ms);
        return 0;
    }
    if (g_link.type == 2 && !g_link.hung) {
        // The sysop may type along on the console, which select cannot watch:
        // short slices keep his keys from waiting long.
        uint32_t start = plat_ms();
        for (;;) {
            int32_t left = ms - static_cast<int32_t>(plat_ms() - start);
            if (left < 0) left = 0;
            int32_t slice = cin && left > 50 ? 50 : left;
            int r = wait_sock(false, slice);
            if (r != 0) return 1;  // readable, or a failure the next poll will see
            if (cin && ::WaitForSingleObject(cin, 0) == WAIT_OBJECT_0) return 1;
            if (left <= slice) return 0;
        }
    }
    if (g_link.type == 0 && cin) return ::WaitForSingleObject(cin, static_cast<DWORD>(ms)) == WAIT_OBJECT_0 ? 1 : 0;
    plat_sleep(ms < 20 ? ms : 20);
    return 0;
}

bool link_closed_by_console() {
    return g_ctrl_close != 0;
}

void link_release() {
    if (g_com != INVALID_HANDLE_VALUE) {
        if (g_com_owned) {
            ::CloseHandle(g_com);
        } else if (g_com_saved) {
            ::SetCommState(g_com, &g_com_dcb);
            ::SetCommTimeouts(g_com, &g_com_to);
        }
    }
    if (g_sock != INVALID_SOCKET && g_sndtimeo_saved)
        ::setsockopt(g_sock, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&g_sndtimeo),
                     sizeof g_sndtimeo);
    if (g_wsa) ::WSACleanup();
    g_wsa = 0;
    g_com = INVALID_HANDLE_VALUE;
    g_com_owned = 0;
    g_com_saved = 0;
    g_sock = INVALID_SOCKET;
    g_sndtimeo_saved = 0;
}

int comm_peer(char* out, int32_t size) {
    if (g_link.type != link_socket || g_sock == INVALID_SOCKET || size <= 0) return 0;
    sockaddr_storage a{};
    int len = sizeof a;
    if (::getpeername(g_sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    if (a.ss_family != AF_INET && a.ss_family != AF_INET6) return 0;
    return ::getnameinfo(reinterpret_cast<sockaddr*>(&a), len, out, static_cast<DWORD>(size), nullptr, 0,
                         NI_NUMERICHOST) == 0;
}
