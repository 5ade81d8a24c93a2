// Shared files and the node lock, the lock tested between real processes.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child.h"
#include "platform/platform.h"
#include "support/lock_watch.h"
#include "support/temp_game.h"

namespace {

// A file holding the ten bytes "0123456789".
struct ten_bytes : ::testing::Test {
    temp_game_dir dir;
    std::string path = dir.file("data.dat");
    pf_file* f = nullptr;
    // A fatal failure in SetUp makes gtest leave out the test body but still run TearDown, which
    // then closes a null handle; pf_close takes that and gives null back.
    void SetUp() override {
        f = pf_open(path.c_str(), 1);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(pf_write(f, 0, "0123456789", 10), 10);
    }
    void TearDown() override { f = pf_close(f); }
    std::string read(int64_t offset, int32_t count) {
        // The buffer starts as question marks, so a byte that pf_read counts but does not fill
        // shows up in the comparison. The string is cut to the count returned, which makes a short
        // read visible as a short string.
        std::vector<char> buf(static_cast<size_t>(count), '?');
        int32_t n = pf_read(f, offset, buf.data(), count);
        return std::string(buf.data(), static_cast<size_t>(n));
    }
};

TEST_F(ten_bytes, reads_stop_at_the_end_of_the_file) {
    EXPECT_EQ(read(0, 10), "0123456789");
    EXPECT_EQ(read(6, 10), "6789");  // a record straddling the end: the part that exists
    EXPECT_EQ(read(10, 4), "");
    EXPECT_EQ(read(1000, 4), "");
    // An offset before the start reads nothing, the same as one past the end, and does not report
    // -1.
    EXPECT_EQ(read(-1, 4), "");
}

TEST_F(ten_bytes, write_beyond_the_end_extends_with_zeros) {
    ASSERT_EQ(pf_write(f, 100, "ab", 2), 2);
    EXPECT_EQ(pf_size(f), 102);
    // The old end is 10 and the write starts at 100, so the gap is the 90 bytes from 10 to 99.
    EXPECT_EQ(read(10, 90), std::string(90, '\0'));
    // The file ends at 102, so ten bytes asked for at 98 give four: the last two of the gap and
    // "ab". The explicit length 4 is needed because the string would otherwise end at its first
    // zero byte.
    EXPECT_EQ(read(98, 10), std::string("\0\0ab", 4));
}

TEST_F(ten_bytes, truncate_shortens_and_lengthens) {
    ASSERT_EQ(pf_truncate(f, 4), 0);
    EXPECT_EQ(pf_size(f), 4);
    EXPECT_EQ(read(0, 10), "0123");
    // Lengthening after the cut must show zeros from byte 4 on; the digits "456789" that once
    // stood there may not come back.
    ASSERT_EQ(pf_truncate(f, 20), 0);
    EXPECT_EQ(pf_size(f), 20);
    EXPECT_EQ(read(0, 20), std::string("0123") + std::string(16, '\0'));
    EXPECT_EQ(pf_truncate(f, -1), -1);
}

TEST_F(ten_bytes, a_second_handle_sees_the_writes_of_the_first) {
    // The second handle is still open when the first one reads, so a write held back until
    // pf_close would fail this test.
    pf_file* g = pf_open(path.c_str(), 0);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(pf_write(g, 2, "xy", 2), 2);
    EXPECT_EQ(read(0, 10), "01xy456789");
    pf_close(g);
}

// The failure-injection seam reaches the calls that move no bytes: each refused
// one fails as the system's would, the ones given a path with the path and a
// reason for the sysop; refused nothing more, they work again.
int32_t refuse_all_but_bytes(int op, const char* name, int64_t, int32_t count) {
    // The return value is the number of bytes the call may move: count lets it through whole, 0
    // refuses it. The name is compared with the bare file name although the tests open the file by
    // its full path.
    return std::string(name) == "data.dat" && op != pf_op_read && op != pf_op_write ? 0 : count;
}

TEST_F(ten_bytes, failure_injection_refuses_opening_locking_and_stdio) {
    // The handle f was opened before the refusals begin, so the lock calls and the read below have
    // a working handle and fail or succeed by the hook alone.
    pf_fault_set(refuse_all_but_bytes);
    EXPECT_EQ(pf_open(path.c_str(), 0), nullptr);
    EXPECT_EQ(std::string(pf_open_error()), path + ": Input/output error");
    EXPECT_EQ(pf_open_read(path.c_str()), nullptr);
    // A refused probe answers "unknown", since a failed look says neither that the file is there
    // nor that it is missing.
    EXPECT_EQ(pf_probe(path.c_str(), nullptr), pf_unknown);
    // Cleared first, so that the EIO checked below can only have been set by pf_fopen.
    errno = 0;
    EXPECT_EQ(pf_fopen(path.c_str(), "rb"), nullptr);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(pf_lock(f), -1);
    EXPECT_EQ(pf_trylock_byte(f, 7), -1);
    EXPECT_EQ(read(0, 10), "0123456789");  // bytes still move
    pf_fault_set(nullptr);
    EXPECT_EQ(pf_lock(f), 0);
    // The two calls report success differently: pf_lock gives 0, pf_unlock gives nonzero.
    EXPECT_EQ(pf_unlock(f), 1);
    std::FILE* s = pf_fopen(path.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    std::fclose(s);
}

TEST(pf_open, without_create_a_missing_file_stays_missing) {
    temp_game_dir dir;
    std::string path = dir.file("zq_game.dat");
    EXPECT_EQ(pf_open(path.c_str(), 0), nullptr);
    EXPECT_EQ(plat_exists(path.c_str()), 0);
    EXPECT_EQ(pf_open(dir.path.c_str(), 1), nullptr);  // a directory is no game file
    EXPECT_EQ(pf_close(nullptr), nullptr);
    EXPECT_EQ(pf_size(nullptr), 0);
    // The address of path is just a non-null buffer; with a null handle 0 bytes are read and the
    // string stays as it was.
    EXPECT_EQ(pf_read(nullptr, 0, &path, 1), 0);
}

TEST(plat_paths, exists_and_remove) {
    temp_game_dir dir;
    std::string path = dir.file("zq_news.tmp");
    // Opening with 1 and closing at once leaves an empty file, which is enough to test for and
    // remove.
    pf_close(pf_open(path.c_str(), 1));
    EXPECT_EQ(plat_exists(path.c_str()), 1);
    EXPECT_EQ(plat_exists(dir.path.c_str()), 1);
    EXPECT_EQ(plat_remove(path.c_str()), 0);
    EXPECT_EQ(plat_exists(path.c_str()), 0);
    EXPECT_EQ(plat_remove(path.c_str()), -1);
    EXPECT_EQ(plat_dirsep(), '/');
}

// ---- The node lock ---------------------------------------------------------

// Starts a process that opens the lock file on its own, takes the lock, and exits 0.
pid_t start_locker(const std::string& path) {
    // The child opens the file itself after the fork, so it has a handle of its own and competes
    // for the lock as another node would. It leaves through _exit, which runs none of the exit
    // handlers or buffer flushes inherited from the test program. Exit code 2 means the open
    // failed, 3 that the lock was refused.
    pid_t pid = ::fork();
    if (pid == 0) {
        pf_file* f = pf_open(path.c_str(), 1);
        if (!f) ::_exit(2);
        ::_exit(pf_lock(f) == 0 ? 0 : 3);
    }
    return pid;
}

TEST(pf_lock, another_node_waits_until_the_holder_unlocks) {
    temp_game_dir dir;
    std::string path = dir.file("zq64.lck");
    pf_file* f = pf_open(path.c_str(), 1);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pf_lock(f), 0);
    pid_t other = start_locker(path);
    // This has to be seen before the unlock: a child that merely finishes later would not prove
    // that it was ever kept waiting.
    EXPECT_TRUE(waits_for_the_lock(other, path)) << "took the lock while it was held";
    EXPECT_NE(pf_unlock(f), 0);
    EXPECT_EQ(finish_within(other, 5000), 0) << "did not get the lock after the unlock";
    pf_close(f);
}

TEST(pf_lock, closing_another_handle_on_the_lock_file_keeps_the_lock) {
    temp_game_dir dir;
    std::string path = dir.file("zq64.lck");
    pf_file* f = pf_open(path.c_str(), 1);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pf_lock(f), 0);
    // Classic POSIX record locks are dropped when the process closes any descriptor of the file,
    // so a lock built on them alone would be lost at this line.
    pf_close(pf_open(path.c_str(), 0));  // e.g. a helper that opened the file again
    pid_t other = start_locker(path);
    EXPECT_TRUE(waits_for_the_lock(other, path)) << "the lock went with the other handle";
    EXPECT_NE(pf_unlock(f), 0);
    EXPECT_EQ(finish_within(other, 5000), 0);
    pf_close(f);
}

TEST(pf_lock, a_killed_holder_does_not_block_the_next_node) {
    temp_game_dir dir;
    std::string path = dir.file("zq64.lck");
    // The pipe tells the parent when the lock is held: the holder writes its byte only after
    // pf_lock succeeded, and the parent's read blocks until then. Without it the second process
    // could get to the lock first.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        pf_file* f = pf_open(path.c_str(), 1);
        if (!f || pf_lock(f) != 0) ::_exit(2);
        (void)!::write(ready[1], "L", 1);
        // Keeps the process, and with it the lock, alive until the signal; the holder never
        // unlocks by itself.
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    pid_t other = start_locker(path);
    EXPECT_TRUE(waits_for_the_lock(other, path)) << "took the lock while it was held";
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(finish_within(other, 5000), 0) << "the dead node's lock stayed";
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(pf_trylock_byte, a_claimed_byte_is_refused_to_other_handles_without_waiting_and_apart_from_the_node_lock) {
    temp_game_dir dir;
    std::string path = dir.file("zq64.lck");
    pf_file* a = pf_open(path.c_str(), 1);
    pf_file* b = pf_open(path.c_str(), 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The file is new and empty, so the claimed byte lies far past its end; a claim needs no data
    // there.
    ASSERT_EQ(pf_trylock_byte(a, 70000), 0);
    EXPECT_EQ(pf_trylock_byte(a, 70000), 0) << "the holder may claim again";
    EXPECT_EQ(pf_trylock_byte(b, 70000), -1);
    EXPECT_EQ(pf_trylock_byte(b, 70001), 0) << "a neighbouring byte is free";
    EXPECT_EQ(pf_trylock_byte(b, 0), -1) << "byte 0 belongs to the node lock";
    // Handle a still holds byte 70000 here, so a node lock that covered the claimed bytes would be
    // refused or would wait.
    ASSERT_EQ(pf_lock(b), 0) << "the node lock is apart from the claims";
    EXPECT_NE(pf_unlock(b), 0);
    EXPECT_NE(pf_unlock_byte(a, 70000), 0);
    EXPECT_EQ(pf_trylock_byte(b, 70000), 0);
    pf_close(b);
    EXPECT_EQ(pf_trylock_byte(a, 70000), 0) << "closing the holder frees its claims";
    pf_close(a);
}

}  // namespace
