// Session driver: what the caller sees and types, over the system's own process
// and connection parts (session_driver_posix.cpp, session_driver_win32.cpp).
#include "support/session_driver.h"

#include <algorithm>
#include <cstdio>

#include "support/session_driver_os.h"

// Lets a test wait for what a door sends and answer it, leaving sockets and processes to the
// system's own part. All reading lands in node.out, and two independent positions run over it:
// node_expect searches the raw bytes from n.mark, while see and see_first strip the whole buffer
// afresh on each pass and search from c.seen, an offset into the stripped text. Each of these
// waits looks at what has already arrived before it reads more in short slices.
bool node_expect(zq_node& n, std::string_view text, int timeout_ms) {
    int64_t end = driver_now_ms() + timeout_ms;
    for (;;) {
        size_t at = n.out.find(text, n.mark);
        if (at != std::string::npos) {
            n.mark = at + text.size();
            return true;
        }
        int64_t left = end - driver_now_ms();
        if (left <= 0) return false;
        // Silence still counts as an open link, so with 120 ms left and nothing arriving the
        // slices are 50, 50 and 20 ms.
        if (!driver_read_some(n, (int)std::min<int64_t>(left, 50))) {
            at = n.out.find(text, n.mark);
            if (at == std::string::npos) return false;
            n.mark = at + text.size();
            return true;
        }
    }
}

void node_drain(zq_node& n, int ms) {
    int64_t end = driver_now_ms() + ms;
    // The clock can pass the deadline between the two calls; the floor of 1 keeps the wait from
    // becoming zero or negative.
    while (driver_now_ms() < end)
        if (!driver_read_some(n, (int)std::max<int64_t>(1, end - driver_now_ms()))) break;
}

std::string strip_ansi(std::string_view s) {
    std::string r;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            i += 2;
            while (i < s.size() && !(s[i] >= 64 && s[i] <= 126)) i++;
            continue;
        }
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        r += s[i];
    }
    return r;
}

std::string node_text(const zq_node& n) { return strip_ansi(std::string_view(n.out).substr(n.mark)); }

void write_door32(const std::string& dir, int handle, const std::string& real_name,
                  const std::string& alias, int node, int minutes, int security) {
    std::string path = dir + "/DOOR32.SYS";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    // The order of lines is the format: security, minutes, node, unlike the order of the
    // parameters.
    fprintf(f, "2\r\n%d\r\n38400\r\nTestBBS\r\n1\r\n%s\r\n%s\r\n%d\r\n%d\r\n1\r\n%d\r\n", handle,
            real_name.c_str(), alias.c_str(), security, minutes, node);
    fclose(f);
}

std::string caller::screen() const {
    std::string all = strip_ansi(node.out);
    return seen < all.size() ? all.substr(seen) : std::string();
}

caller::~caller() {
    // Hanging up first lets the door notice and end by itself before the wait runs out.
    if (node.pid > 0) {
        node_hangup(node);
        node_wait_exit(node, 5000);
    }
    node_hangup(node);
}

bool see(caller& c, std::string_view text, int timeout_ms) {
    const int64_t end = driver_now_ms() + timeout_ms;
    bool open = true;
    for (;;) {
        std::string all = strip_ansi(c.node.out);
        size_t at = all.find(text, c.seen);
        if (at != std::string::npos) {
            c.seen = at + text.size();
            return true;
        }
        // Once the door has closed its end nothing more can come.
        if (!open || driver_now_ms() >= end || c.node.fd < 0) return false;
        open = driver_read_some(c.node, 20);
    }
}

int see_first(caller& c, std::initializer_list<std::string_view> texts, int timeout_ms) {
    const int64_t end = driver_now_ms() + timeout_ms;
    bool open = true;
    for (;;) {
        std::string all = strip_ansi(c.node.out);
        int first = -1;
        size_t first_at = std::string::npos, first_end = 0;
        int k = 0;
        for (std::string_view text : texts) {
            size_t at = all.find(text, c.seen);
            // A text not found gives npos, the largest value, so it never wins. On "Yes/No" with
            // texts {"No", "Yes"} the positions are 4 and 0, and the result is 1.
            if (at < first_at) {
                first = k;
                first_at = at;
                first_end = at + text.size();
            }
            k++;
        }
        if (first >= 0) {
            c.seen = first_end;
            return first;
        }
        if (!open || driver_now_ms() >= end || c.node.fd < 0) return -1;
        open = driver_read_some(c.node, 20);
    }
}

std::string settle(caller& c, int ms) {
    node_drain(c.node, ms);
    return c.screen();
}

void type(caller& c, std::string_view keys) { node_send(c.node, keys); }
