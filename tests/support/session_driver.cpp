// Session driver: fork/exec of the built door with one end of a socketpair.
#include "support/session_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reads what is available within ms into n.out; false once the door closed its end.
bool read_some(zq_node& n, int ms) {
    if (n.fd < 0) return false;
    pollfd p{n.fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    ssize_t r = recv(n.fd, buf, sizeof buf, 0);
    if (r <= 0) return false;
    n.out.append(buf, (size_t)r);
    return true;
}

std::vector<char*> argv_of(std::vector<std::string>& v) {
    std::vector<char*> a;
    for (auto& s : v) a.push_back(s.data());
    a.push_back(nullptr);
    return a;
}

}  // namespace

zq_node node_start(const std::vector<std::string>& args, bool with_socket,
                   const std::vector<std::string>& env) {
    signal(SIGPIPE, SIG_IGN);
    zq_node n;
    int sv[2] = {-1, -1};
    if (with_socket && socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return n;
    std::vector<std::string> full{ZQ64_BIN};
    if (with_socket) {
        full.push_back("-H");
        full.push_back(std::to_string(sv[1]));
    }
    full.insert(full.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        if (with_socket) close(sv[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        if (!getenv("ZQ64_TEST_SHOW_STDERR")) dup2(devnull, 2);
        dup2(devnull, 1);
        for (const auto& e : env) putenv(strdup(e.c_str()));
        auto a = argv_of(full);
        execv(a[0], a.data());
        _exit(127);
    }
    if (with_socket) {
        close(sv[1]);
        n.fd = sv[0];
    }
    n.pid = pid;
    return n;
}

void node_send(zq_node& n, std::string_view keys) {
    if (n.fd >= 0) send(n.fd, keys.data(), keys.size(), MSG_NOSIGNAL);
}

bool node_expect(zq_node& n, std::string_view text, int timeout_ms) {
    int64_t end = now_ms() + timeout_ms;
    for (;;) {
        size_t at = n.out.find(text, n.mark);
        if (at != std::string::npos) {
            n.mark = at + text.size();
            return true;
        }
        int64_t left = end - now_ms();
        if (left <= 0) return false;
        if (!read_some(n, (int)std::min<int64_t>(left, 50))) {
            at = n.out.find(text, n.mark);
            if (at == std::string::npos) return false;
            n.mark = at + text.size();
            return true;
        }
    }
}

void node_drain(zq_node& n, int ms) {
    int64_t end = now_ms() + ms;
    while (now_ms() < end)
        if (!read_some(n, (int)std::max<int64_t>(1, end - now_ms()))) break;
}

void node_hangup(zq_node& n) {
    if (n.fd >= 0) close(n.fd);
    n.fd = -1;
}

int node_wait_exit(zq_node& n, int timeout_ms) {
    if (n.pid <= 0) return n.exit_code;
    int64_t end = now_ms() + timeout_ms;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(n.pid, &st, WNOHANG);
        if (r == n.pid) {
            n.pid = -1;
            n.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return n.exit_code;
        }
        if (now_ms() >= end) {
            kill(n.pid, SIGKILL);
            waitpid(n.pid, &st, 0);
            n.pid = -1;
            n.exit_code = -1;
            return -1;
        }
        if (!read_some(n, 20)) usleep(10000);
    }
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
    fprintf(f, "2\r\n%d\r\n38400\r\nTestBBS\r\n1\r\n%s\r\n%s\r\n%d\r\n%d\r\n1\r\n%d\r\n", handle,
            real_name.c_str(), alias.c_str(), security, minutes, node);
    fclose(f);
}

int run_zq64(const std::vector<std::string>& args, std::string* out, std::string* err) {
    int po[2], pe[2];
    if (pipe(po) != 0 || pipe(pe) != 0) return -1;
    std::vector<std::string> full{ZQ64_BIN};
    full.insert(full.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(po[1], 1);
        dup2(pe[1], 2);
        close(po[0]);
        close(pe[0]);
        auto a = argv_of(full);
        execv(a[0], a.data());
        _exit(127);
    }
    close(po[1]);
    close(pe[1]);
    std::string o, e;
    pollfd p[2] = {{po[0], POLLIN, 0}, {pe[0], POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(p, 2, 30000) <= 0) break;
        for (int i = 0; i < 2; i++) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t r = read(p[i].fd, buf, sizeof buf);
            if (r <= 0) {
                close(p[i].fd);
                p[i].fd = -1;
                open_count--;
            } else {
                (i ? e : o).append(buf, (size_t)r);
            }
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (out) *out = o;
    if (err) *err = e;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::string caller::screen() const {
    std::string all = strip_ansi(node.out);
    return seen < all.size() ? all.substr(seen) : std::string();
}

caller::~caller() {
    if (node.pid > 0) {
        node_hangup(node);
        node_wait_exit(node, 5000);
    }
    node_hangup(node);
}

bool see(caller& c, std::string_view text, int timeout_ms) {
    const int64_t end = now_ms() + timeout_ms;
    for (;;) {
        std::string all = strip_ansi(c.node.out);
        size_t at = all.find(text, c.seen);
        if (at != std::string::npos) {
            c.seen = at + text.size();
            return true;
        }
        if (now_ms() >= end || c.node.fd < 0) return false;
        node_drain(c.node, 20);
    }
}

std::string settle(caller& c, int ms) {
    node_drain(c.node, ms);
    return c.screen();
}

void type(caller& c, std::string_view keys) { node_send(c.node, keys); }
