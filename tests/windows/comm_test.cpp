// The caller's socket link on Windows: an inherited Winsock socket carries bytes
// unchanged both ways, a caller's hang-up is "gone" for good, and handles that
// are no stream socket are refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/temp_game.h"
#include "win_child.h"

namespace {

// A connected loopback pair: the caller's end and the door's end.
struct socket_link : ::testing::Test {
    SOCKET caller = INVALID_SOCKET, door = INVALID_SOCKET;
    void SetUp() override {
        WSADATA wd;
        ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &wd), 0);
        SOCKET l = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof a;
        ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len), 0);
        ASSERT_EQ(::listen(l, 1), 0);
        caller = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_EQ(::connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        door = ::accept(l, nullptr, nullptr);
        ::closesocket(l);
        ASSERT_NE(door, INVALID_SOCKET);
        ASSERT_EQ(comm_open(link_socket, static_cast<int32_t>(door), 0), 0);
    }
    void TearDown() override {
        comm_close();
        if (caller != INVALID_SOCKET) ::closesocket(caller);
        ::closesocket(door);
        ::WSACleanup();
    }
    // Polls until a byte or "gone" arrives (the link's own wait between polls).
    int next() {
        for (int i = 0; i < 500; i++) {
            int b = comm_poll_byte();
            if (b != -1) return b;
            comm_wait(20);
        }
        return -1;
    }
};

}  // namespace

TEST_F(socket_link, bytes_flow_both_ways_unchanged) {
    EXPECT_EQ(comm_type(), link_socket);
    const std::string all = [] {
        std::string s;
        for (int i = 0; i < 256; i++) s += static_cast<char>(i);
        return s;
    }();
    comm_send(all.data(), static_cast<int32_t>(all.size()));
    std::string got;
    while (got.size() < all.size()) {
        char buf[512];
        int r = ::recv(caller, buf, sizeof buf, 0);
        ASSERT_GT(r, 0);
        got.append(buf, static_cast<size_t>(r));
    }
    EXPECT_EQ(got, all);
    ASSERT_EQ(::send(caller, all.data(), static_cast<int>(all.size()), 0), static_cast<int>(all.size()));
    std::string back;
    while (back.size() < all.size()) {
        int b = next();
        ASSERT_GE(b, 0);
        back += static_cast<char>(b);
    }
    EXPECT_EQ(back, all);
    EXPECT_EQ(comm_poll_byte(), -1);  // nothing more waiting
    EXPECT_EQ(comm_wait(30), 0);
}

TEST_F(socket_link, a_caller_hang_up_is_gone_for_good_after_the_last_bytes) {
    ASSERT_EQ(::send(caller, "hi", 2, 0), 2);
    ::closesocket(caller);
    caller = INVALID_SOCKET;
    EXPECT_EQ(next(), 'h');
    EXPECT_EQ(next(), 'i');
    EXPECT_EQ(next(), -2);
    comm_send("dropped", 7);  // output after the hang-up is dropped without harm
    EXPECT_EQ(comm_poll_byte(), -2);
}

TEST(win_comm, handles_that_are_no_socket_are_refused_and_local_gives_no_bytes) {
    temp_game_dir dir;
    std::string path = dir.file("not-a-socket");
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const int32_t file_handle = static_cast<int32_t>(reinterpret_cast<intptr_t>(file));
    EXPECT_EQ(comm_open(link_socket, file_handle, 0), -1);
    EXPECT_EQ(comm_open(link_socket, -1, 0), -1);
    EXPECT_EQ(comm_open(link_serial, file_handle, 0), -1);  // a disk file is no serial port
    EXPECT_EQ(comm_open(link_serial, -250, 0), -1);         // COM250 does not exist
    ::CloseHandle(file);
    ASSERT_EQ(comm_open(link_console, 0, 0), 0);
    EXPECT_EQ(comm_type(), link_console);
    EXPECT_EQ(comm_poll_byte(), -1);
    EXPECT_EQ(comm_wait(10), 0);
    comm_close();
}
