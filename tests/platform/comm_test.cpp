// The caller's link: a telnet caller's socket, a modem caller's serial line (a
// pseudo-terminal stands in for the port) and the local link.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "child.h"
#include "platform/platform.h"
#include "support/seams.h"

namespace {

// Polls until want bytes arrived, the link is gone, or ms passed.
std::string poll_bytes(size_t want, int ms = 2000) {
    std::string got;
    uint32_t start = plat_ms();
    while (got.size() < want && plat_ms() - start < static_cast<uint32_t>(ms)) {
        int c = comm_poll_byte();
        if (c == -2) break;
        if (c >= 0)
            got += static_cast<char>(c);
        else
            comm_wait(20);
    }
    return got;
}

// Reads from fd until want bytes arrived or ms passed.
std::string read_fd(int fd, size_t want, int ms = 2000) {
    std::string got;
    char buf[4096];
    uint32_t start = plat_ms();
    while (got.size() < want && plat_ms() - start < static_cast<uint32_t>(ms)) {
        struct pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// A telnet caller: our end of a connected stream socket pair is the link.
struct socket_link : ::testing::Test {
    int fds[2] = {-1, -1};  // [0] the door's, [1] the caller's
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ASSERT_EQ(comm_open(2, fds[0], 0), 0);
        ASSERT_EQ(comm_type(), 2);
    }
    void TearDown() override {
        comm_close();
        close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
    }
    void caller_sends(const std::string& s) {
        ASSERT_EQ(write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    void caller_hangs_up() {
        close(fds[1]);
        fds[1] = -1;
    }
};

TEST_F(socket_link, bytes_flow_both_ways_unchanged) {
    std::string in;
    for (int i = 0; i < 3000; i++) in += static_cast<char>(i % 256);  // several buffer loads
    caller_sends(in);
    EXPECT_EQ(poll_bytes(in.size()), in);
    EXPECT_EQ(comm_poll_byte(), -1);

    std::string out(200000, 'x');  // more than the socket buffer: sent in pieces
    std::string got;
    std::thread reader([&] { got = read_fd(fds[1], out.size(), 5000); });
    comm_send(out.data(), static_cast<int32_t>(out.size()));
    reader.join();
    EXPECT_EQ(got.size(), out.size());
    EXPECT_EQ(comm_poll_byte(), -1) << "the link must still be alive";
}

TEST_F(socket_link, wait_reports_waiting_input_or_times_out) {
    uint32_t start = plat_ms();
    EXPECT_EQ(comm_wait(150), 0);
    EXPECT_GE(plat_ms() - start, 140u);

    caller_sends("k");
    start = plat_ms();
    EXPECT_EQ(comm_wait(2000), 1);
    EXPECT_LT(plat_ms() - start, 1000u);
    EXPECT_EQ(comm_poll_byte(), 'k');
}

TEST_F(socket_link, caller_hang_up_is_gone_for_good_after_the_last_bytes) {
    caller_sends("bye");
    caller_hangs_up();
    EXPECT_EQ(poll_bytes(3), "bye");
    EXPECT_EQ(comm_poll_byte(), -2);
    comm_send("lost", 4);  // dropped without harm
    EXPECT_EQ(comm_poll_byte(), -2);
    uint32_t start = plat_ms();
    EXPECT_EQ(comm_wait(500), 0);  // a gone link only naps
    EXPECT_LT(plat_ms() - start, 200u);
}

TEST_F(socket_link, a_caller_who_reads_nothing_is_dropped_after_five_seconds) {
    std::string out(8 << 20, 'x');  // far more than the socket can hold
    uint32_t start = plat_ms();
    comm_send(out.data(), static_cast<int32_t>(out.size()));
    uint32_t spent = plat_ms() - start;
    EXPECT_GE(spent, 4900u);
    EXPECT_LT(spent, 9000u);
    EXPECT_EQ(comm_poll_byte(), -2);
}

TEST(comm_open, sending_to_a_closed_socket_does_not_kill_the_process) {
    // In a child without any SIGPIPE handling: a raised SIGPIPE would end it.
    int code = run_in_child([] {
        signal(SIGPIPE, SIG_DFL);
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 1;
        if (comm_open(2, fds[0], 0) != 0) return 2;
        close(fds[1]);
        comm_send("hello", 5);
        comm_send("again", 5);
        return comm_poll_byte() == -2 ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
}

TEST(comm_open, refuses_handles_that_are_no_stream_socket_or_no_terminal) {
    char path[] = "/tmp/zq64-plat-XXXXXX";
    int file = mkstemp(path);
    ASSERT_GE(file, 0);
    int pipe_fds[2], dgram[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, dgram), 0);
    struct {
        const char* what;
        int32_t handle;
    } cases[] = {{"a regular file", file},
                 {"a pipe", pipe_fds[0]},
                 {"a datagram socket", dgram[0]},
                 {"no handle", -1},
                 {"a closed descriptor", 999}};
    for (const auto& c : cases) {
        EXPECT_EQ(comm_open(2, c.handle, 0), -1) << c.what;
        EXPECT_EQ(comm_type(), 0) << c.what;
    }
    EXPECT_EQ(comm_open(1, 999, 0), -1) << "a closed serial descriptor";
    // A serial handle must be a terminal device: a file or a pipe is never a line.
    EXPECT_EQ(comm_open(1, file, 0), -1) << "a regular file as a serial line";
    EXPECT_EQ(comm_open(1, pipe_fds[1], 0), -1) << "a pipe as a serial line";
    EXPECT_EQ(comm_open(1, -99, 0), -1) << "a serial port that does not exist";
    comm_close();
    close(file);
    unlink(path);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    close(dgram[0]);
    close(dgram[1]);
}

TEST(comm_open, the_local_link_never_gives_bytes_and_naps_briefly) {
    ASSERT_EQ(comm_open(0, 0, 0), 0);
    EXPECT_EQ(comm_type(), 0);
    EXPECT_EQ(comm_poll_byte(), -1);
    uint32_t start = plat_ms();
    EXPECT_EQ(comm_wait(500), 0);  // no console input to wait on: a short nap
    EXPECT_LT(plat_ms() - start, 200u);
    comm_send("x", 1);
    comm_close();
}

// ---- Serial line on a pseudo-terminal ----------------------------------------

// A modem caller: the pseudo-terminal's far end is the caller, its near end the
// port handle the BBS passes on.
struct serial_link : ::testing::Test {
    int caller = -1, port = -1;
    void SetUp() override {
        caller = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(caller, 0);
        ASSERT_EQ(grantpt(caller), 0);
        ASSERT_EQ(unlockpt(caller), 0);
        port = open(ptsname(caller), O_RDWR | O_NOCTTY);
        ASSERT_GE(port, 0);
    }
    void TearDown() override {
        comm_close();
        if (caller >= 0) close(caller);
        close(port);
    }
};

TEST_F(serial_link, bytes_flow_both_ways_unchanged) {
    ASSERT_EQ(comm_open(1, port, 19200), 0);
    EXPECT_EQ(comm_type(), 1);
    // CR, LF, Ctrl-C, Ctrl-S and 255 are data on a raw line, not line editing or signals.
    std::string in = "A\r\n\x03\x13\x7f\xff" "z";
    ASSERT_EQ(write(caller, in.data(), in.size()), static_cast<ssize_t>(in.size()));
    EXPECT_EQ(poll_bytes(in.size()), in);
    EXPECT_EQ(comm_poll_byte(), -1);

    std::string out = "line\nnext\r\n\x1b[1;31mred\xff";
    comm_send(out.data(), static_cast<int32_t>(out.size()));
    EXPECT_EQ(read_fd(caller, out.size()), out);
}

TEST_F(serial_link, known_speeds_are_set_and_unknown_ones_leave_the_speed) {
    ASSERT_EQ(comm_open(1, port, 19200), 0);
    struct termios tio {};
    ASSERT_EQ(tcgetattr(port, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
    EXPECT_TRUE(tio.c_cflag & CRTSCTS);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

    ASSERT_EQ(comm_open(1, port, 12345), 0);
    ASSERT_EQ(tcgetattr(port, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
}

TEST_F(serial_link, the_ports_own_blocking_mode_comes_back_at_close) {
    ASSERT_EQ(fcntl(port, F_GETFL) & O_NONBLOCK, 0);
    ASSERT_EQ(comm_open(1, port, 0), 0);
    comm_close();
    EXPECT_EQ(fcntl(port, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_GE(fcntl(port, F_GETFD), 0) << "the BBS's port must stay open";
}

TEST_F(serial_link, a_port_without_modem_status_counts_as_connected) {
    test_clock clock;  // the carrier check comes due on the test clock, without a real wait
    ASSERT_EQ(comm_open(1, port, 0), 0);
    clock.advance_ms(600);  // past the carrier check interval
    EXPECT_EQ(comm_poll_byte(), -1);
    ASSERT_EQ(write(caller, "k", 1), 1);
    EXPECT_EQ(poll_bytes(1), "k");
}

TEST_F(serial_link, a_line_whose_far_end_closes_is_gone_for_good) {
    ASSERT_EQ(comm_open(1, port, 0), 0);
    ASSERT_EQ(write(caller, "q", 1), 1);
    EXPECT_EQ(poll_bytes(1), "q");
    close(caller);
    caller = -1;
    EXPECT_EQ(comm_poll_byte(), -2);
    comm_send("x", 1);
    EXPECT_EQ(comm_poll_byte(), -2);
}

}  // namespace
