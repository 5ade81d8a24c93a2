// Session driver on POSIX: fork/exec of the built door with one end of a socketpair,
// and telnet clients over TCP.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/session_driver.h"
#include "support/session_driver_os.h"

// Runs the door as a POSIX child process and carries bytes between it and the test. A node comes
// either from node_start, which forks and execs the binary with one end of a socketpair, or from
// telnet_connect, which dials a listener over TCP. In both cases driver_read_some fills n.out,
// sending telnet streams through a filter that answers commands on the way. node_wait_exit reaps
// the child and goes on reading meanwhile. run_zq64 works apart from all this, with pipes and no
// zq_node.
int64_t driver_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// A telnet client's side of option negotiation: yes to the server echoing and
// suppressing go-ahead, no to everything else, nothing for what it already has.
void telnet_answer(zq_node& n, unsigned char verb, unsigned char opt) {
    static const char* names[] = {"WILL", "WONT", "DO", "DONT"};
    // The index needs verb to be 251 to 254, which telnet_take ensures by calling only from states
    // 2 to 5.
    n.options += std::string(names[verb - 251]) + " " + std::to_string(opt) + "\n";
    unsigned char reply = 0;
    // WILL 1 is answered 255 253 1 and WILL 31 is answered 255 254 31. WONT and DONT leave reply
    // at 0 and get no answer, so the two sides cannot go on answering each other.
    if (verb == 251) reply = (opt == 1 || opt == 3) ? 253 : 254;  // WILL: DO or DONT
    if (verb == 253) reply = 252;                                  // DO: WONT
    if (reply) {
        const unsigned char ans[3] = {255, reply, opt};
        send(n.fd, ans, sizeof ans, MSG_NOSIGNAL);
    }
}

// Keeps the data bytes of a telnet stream and answers its commands.
void telnet_take(zq_node& n, const unsigned char* p, size_t len) {
    for (size_t i = 0; i < len; i++) {
        unsigned char b = p[i];
        // The state lives in the node, not in a local, because one command may be split over two
        // reads.
        switch (n.tn_state) {
        case 0:
            if (b == 255) n.tn_state = 1;
            else n.out += (char)b;
            break;
        case 1:
            // A doubled 255 stands for one data byte of that value.
            if (b == 255) {
                n.out += (char)b;
                n.tn_state = 0;
            } else if (b >= 251 && b <= 254) {
                // Verb 253 gives state 4, and the next byte, the option, turns it back into 251 +
                // 4 - 2 = 253.
                n.tn_state = 2 + (b - 251);
            } else {
                n.tn_state = b == 250 ? 6 : 0;
            }
            break;
        case 2: case 3: case 4: case 5:
            telnet_answer(n, (unsigned char)(251 + n.tn_state - 2), b);
            n.tn_state = 0;
            break;
        case 6:
            if (b == 255) n.tn_state = 7;
            break;
        default:
            // Only 255 240 ends a subnegotiation; after any other pair the skipping goes on, and
            // none of its bytes reach n.out.
            n.tn_state = b == 240 ? 0 : 6;
            break;
        }
    }
}

}  // namespace

bool driver_read_some(zq_node& n, int ms) {
    if (n.fd < 0) return false;
    pollfd p{n.fd, POLLIN, 0};
    // Nothing within ms is reported as true, since false is kept for the end of the link; callers
    // hold their own deadline.
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    ssize_t r = recv(n.fd, buf, sizeof buf, 0);
    if (r <= 0) return false;
    if (n.telnet)
        telnet_take(n, (const unsigned char*)buf, (size_t)r);
    else
        n.out.append(buf, (size_t)r);
    return true;
}

namespace {

// The pointers lead into v's own strings, so v must stay alive and unchanged until execv. The
// closing null is how execv finds the end.
std::vector<char*> argv_of(std::vector<std::string>& v) {
    std::vector<char*> a;
    for (auto& s : v) a.push_back(s.data());
    a.push_back(nullptr);
    return a;
}

}  // namespace

zq_node node_start(const std::vector<std::string>& args, bool with_socket,
                   const std::vector<std::string>& env) {
    // Writing to a link the door has closed would otherwise kill the test process. An ignored
    // signal stays ignored through exec, so the door starts with it ignored too.
    signal(SIGPIPE, SIG_IGN);
    zq_node n;
    int sv[2] = {-1, -1};
    // Our end must not leak into doors started later: a hang-up would not reach
    // this door while another one still held a copy of it.
    if (with_socket && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return n;
    std::vector<std::string> full{ZQ64_BIN};
    if (with_socket) {
        full.push_back("-H");
        // fork keeps descriptor numbers, so the number put into the arguments here is still right
        // in the child.
        full.push_back(std::to_string(sv[1]));
    }
    full.insert(full.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        if (with_socket) {
            close(sv[0]);
            fcntl(sv[1], F_SETFD, 0);  // the door's end is handed on through exec
        }
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        if (!getenv("ZQ64_TEST_SHOW_STDERR")) dup2(devnull, 2);
        dup2(devnull, 1);
        // putenv keeps the pointer it is given instead of copying, hence the strdup.
        for (const auto& e : env) putenv(strdup(e.c_str()));
        auto a = argv_of(full);
        execv(a[0], a.data());
        // Reached only when execv fails. _exit leaves the test's exit handlers and copied output
        // buffers alone, and the 127 shows up as the exit code.
        _exit(127);
    }
    if (with_socket) {
        // While the test held a copy of the door's end, reading would never report that the door
        // had closed it.
        close(sv[1]);
        n.fd = sv[0];
    }
    n.pid = pid;
    return n;
}

void node_send(zq_node& n, std::string_view keys) {
    if (n.fd < 0) return;
    if (!n.telnet) {
        send(n.fd, keys.data(), keys.size(), MSG_NOSIGNAL);
        return;
    }
    std::string wire;
    for (char c : keys) {
        wire += c;
        if (c == '\r') wire += '\0';               // Enter, as a telnet client sends it
        if ((unsigned char)c == 255) wire += c;    // a data byte 255 is doubled
    }
    send(n.fd, wire.data(), wire.size(), MSG_NOSIGNAL);
}

zq_node telnet_connect(int port, int timeout_ms, const char* from) {
    signal(SIGPIPE, SIG_IGN);
    zq_node n;
    n.telnet = true;
    const int64_t end = driver_now_ms() + timeout_ms;
    for (;;) {
        // Each try takes a new socket, because a socket whose connect failed cannot be relied on
        // for another.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in src{};
        src.sin_family = AF_INET;
        // With no address given there is nothing to bind; otherwise the port stays 0 and the
        // system picks it.
        const bool bound = !from || (inet_pton(AF_INET, from, &src.sin_addr) == 1 &&
                                     bind(fd, (sockaddr*)&src, sizeof src) == 0);
        if (fd >= 0 && bound && connect(fd, (sockaddr*)&a, sizeof a) == 0) {
            n.fd = fd;
            return n;
        }
        if (fd >= 0) close(fd);
        // The listener is still starting: try again until the deadline.
        if (driver_now_ms() >= end) return n;
        usleep(20000);
    }
}

int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    // The port in a is 0, so bind picks an unused one and getsockname reads back which.
    if (fd >= 0 && bind(fd, (sockaddr*)&a, sizeof a) == 0 && getsockname(fd, (sockaddr*)&a, &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

void node_hangup(zq_node& n) {
    if (n.fd >= 0) close(n.fd);
    // The -1 makes a second hang-up do nothing and stops later reads and sends.
    n.fd = -1;
}

int node_wait_exit(zq_node& n, int timeout_ms) {
    if (n.pid <= 0) return n.exit_code;
    int64_t end = driver_now_ms() + timeout_ms;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(n.pid, &st, WNOHANG);
        if (r == n.pid) {
            // A reaped id must not be waited for or killed again; later calls return the stored
            // exit code.
            n.pid = -1;
            // A door ended by signal 11 gives 128 + 11 = 139.
            n.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return n.exit_code;
        }
        if (driver_now_ms() >= end) {
            kill(n.pid, SIGKILL);
            waitpid(n.pid, &st, 0);
            n.pid = -1;
            n.exit_code = -1;
            return -1;
        }
        // Once the link has ended the read returns at once, so the sleep keeps this loop from
        // spinning.
        if (!driver_read_some(n, 20)) usleep(10000);
    }
}

int run_zq64(const std::vector<std::string>& args, std::string* out, std::string* err, const std::string& typed) {
    int po[2], pe[2], pi[2];
    if (pipe(po) != 0 || pipe(pe) != 0 || pipe(pi) != 0) return -1;
    // Nobody reads the pipe yet, so typed must fit in its buffer or this write would block.
    if (write(pi[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return -1;
    // Closed before the fork, so the child holds no copy of the writing end and its input ends
    // after typed.
    close(pi[1]);
    std::vector<std::string> full{ZQ64_BIN};
    full.insert(full.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pi[0], 0);
        dup2(po[1], 1);
        dup2(pe[1], 2);
        close(po[0]);
        close(pe[0]);
        auto a = argv_of(full);
        execv(a[0], a.data());
        _exit(127);
    }
    close(pi[0]);
    // The pipes only report their end when every writing copy is closed, this process's included.
    close(po[1]);
    close(pe[1]);
    std::string o, e;
    // Both pipes are watched together, so a child filling one is not stuck while the other is
    // being read.
    pollfd p[2] = {{po[0], POLLIN, 0}, {pe[0], POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(p, 2, 30000) <= 0) break;
        for (int i = 0; i < 2; i++) {
            // A closed pipe with nothing left may show POLLHUP alone; the read then gives 0 and
            // retires the entry, as poll skips an fd of -1.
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
