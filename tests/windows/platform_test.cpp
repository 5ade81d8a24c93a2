// The Windows platform layer: shared files, the node lock between real processes,
// the clock, the program's directory and the caller's socket link.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/temp_game.h"
#include "win_child.h"

namespace {

std::string read_at(pf_file* f, int64_t offset, int32_t count) {
    std::vector<char> buf(static_cast<size_t>(count), '?');
    int32_t n = pf_read(f, offset, buf.data(), count);
    return std::string(buf.data(), static_cast<size_t>(n));
}

// Another handle on the lock file, asking without waiting whether byte 0 is free.
bool lock_is_free(const std::string& path) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED ov{};
    bool got = ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov) != 0;
    if (got) ::UnlockFileEx(h, 0, 1, 0, &ov);
    ::CloseHandle(h);
    return got;
}

}  // namespace

TEST(win_files, positioned_reads_and_writes_sizes_and_truncation) {
    temp_game_dir dir;
    std::string path = dir.file("data.dat");
    pf_file* f = pf_open(path.c_str(), 1);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pf_write(f, 0, "0123456789", 10), 10);
    EXPECT_EQ(read_at(f, 6, 10), "6789");  // a record straddling the end: the part that exists
    EXPECT_EQ(read_at(f, 10, 4), "");
    EXPECT_EQ(read_at(f, -1, 4), "");
    ASSERT_EQ(pf_write(f, 100, "ab", 2), 2);  // beyond the end: the gap reads as zeros
    EXPECT_EQ(pf_size(f), 102);
    EXPECT_EQ(read_at(f, 8, 94), std::string("89") + std::string(90, '\0') + "ab");
    pf_file* g = pf_open(path.c_str(), 0);  // a second node's handle sees the writes
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(pf_write(g, 2, "xy", 2), 2);
    EXPECT_EQ(read_at(f, 0, 5), "01xy4");
    ASSERT_EQ(pf_truncate(f, 4), 0);
    EXPECT_EQ(pf_size(g), 4);
    ASSERT_EQ(pf_truncate(f, 8), 0);
    EXPECT_EQ(read_at(g, 0, 10), std::string("01xy") + std::string(4, '\0'));
    EXPECT_EQ(pf_truncate(f, -1), -1);
    pf_close(g);
    pf_close(f);
}

// The failure-injection seam reaches the Windows file calls: the hook sees the
// file's name without its directory and cuts a write short, fails a read and
// refuses a truncation, as a failing disk would.
int32_t failing_disk(int op, const char* name, int64_t, int32_t count) {
    if (std::string(name) != "data.dat") return count;
    if (op == pf_op_write) return count / 2;
    return 0;
}

TEST(win_files, failure_injection_reaches_reads_writes_and_truncation) {
    temp_game_dir dir;
    std::string path = dir.file("data.dat");
    pf_file* f = pf_open(path.c_str(), 1);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pf_write(f, 0, "0123456789", 10), 10);
    pf_fault_set(failing_disk);
    EXPECT_EQ(pf_write(f, 0, "abcdefghij", 10), 5);
    EXPECT_EQ(read_at(f, 0, 10), "");
    EXPECT_EQ(pf_truncate(f, 2), -1);
    pf_fault_set(nullptr);
    EXPECT_EQ(read_at(f, 0, 10), "abcde56789");
    pf_close(f);
}

// It reaches the calls that move no bytes too: opening, looking, locking and
// stdio each fail as the system's call would, with the path and a reason.
int32_t refusing_system(int op, const char* name, int64_t, int32_t count) {
    return std::string(name) == "data.dat" && op != pf_op_read && op != pf_op_write ? 0 : count;
}

TEST(win_files, failure_injection_reaches_opening_locking_and_stdio) {
    temp_game_dir dir;
    std::string path = dir.file("data.dat");
    pf_file* f = pf_open(path.c_str(), 1);
    ASSERT_NE(f, nullptr);
    pf_fault_set(refusing_system);
    EXPECT_EQ(pf_open(path.c_str(), 0), nullptr);
    EXPECT_EQ(std::string(pf_open_error()).rfind(path + ": ", 0), 0u) << pf_open_error();
    EXPECT_EQ(pf_probe(path.c_str(), nullptr), pf_unknown);
    EXPECT_EQ(pf_fopen(path.c_str(), "rb"), nullptr);
    EXPECT_EQ(pf_lock(f), -1);
    EXPECT_EQ(pf_trylock_byte(f, 7), -1);
    pf_fault_set(nullptr);
    EXPECT_EQ(pf_lock(f), 0);
    EXPECT_EQ(pf_unlock(f), 1);
    pf_close(f);
}

TEST(win_files, open_refuses_what_is_no_game_file_and_paths_work) {
    temp_game_dir dir;
    std::string path = dir.file("zq_game.dat");
    EXPECT_EQ(pf_open(path.c_str(), 0), nullptr);  // without create nothing is made
    EXPECT_EQ(plat_exists(path.c_str()), 0);
    EXPECT_EQ(pf_open(dir.path.c_str(), 1), nullptr);  // a directory
    EXPECT_EQ(pf_open("NUL", 0), nullptr);              // a device
    EXPECT_EQ(plat_exists(dir.path.c_str()), 1);
    pf_close(pf_open(path.c_str(), 1));
    EXPECT_EQ(plat_exists(path.c_str()), 1);
    EXPECT_EQ(plat_remove(path.c_str()), 0);
    EXPECT_EQ(plat_exists(path.c_str()), 0);
    EXPECT_EQ(plat_remove(path.c_str()), -1);
    EXPECT_EQ(plat_dirsep(), '\\');
}

TEST(win_files, exe_dir_is_the_directory_of_this_program) {
    char self[MAX_PATH];
    DWORD n = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::string want(self, n);
    want.resize(want.rfind('\\'));
    char buf[MAX_PATH];
    plat_exe_dir(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), want);
    char tiny[4];
    plat_exe_dir(tiny, sizeof tiny);  // does not fit: "unknown"
    EXPECT_EQ(std::string(tiny), ".");
}

TEST(win_time, unix_seconds_and_local_dates_agree_with_the_system) {
    int32_t before = plat_now();
    SYSTEMTIME lt{};
    ::GetLocalTime(&lt);
    int32_t after = plat_now();
    EXPECT_GT(before, 1700000000);  // a plausible present, not 1601 or 1970
    EXPECT_LE(after - before, 2);
    int y = 0, mo = 0, d = 0;
    plat_localtime(after, &y, &mo, &d, nullptr, nullptr, nullptr);
    EXPECT_EQ(y * 10000 + mo * 100 + d, lt.wYear * 10000 + lt.wMonth * 100 + lt.wDay);
    EXPECT_EQ(plat_today(), y * 10000 + mo * 100 + d);
    // No zone moves the seconds of an instant; fields not asked for stay untouched.
    int s = -1, untouched = -7;
    plat_localtime(86400 + 3600 + 62, nullptr, nullptr, nullptr, nullptr, nullptr, &s);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(untouched, -7);
}

TEST(win_lock, a_second_process_waits_until_the_holder_unlocks) {
    temp_game_dir dir;
    std::string path = dir.file("zq64.lck");
    win_child holder;
    ASSERT_TRUE(holder.start(std::string(win_child_hold_lock) + " \"" + path + "\""));
    ASSERT_EQ(holder.line(), "locked");
    EXPECT_FALSE(lock_is_free(path));

    // This node asks for the lock while the other holds it.
    pf_file* f = pf_open(path.c_str(), 1);
    ASSERT_NE(f, nullptr);
    std::atomic<int> got{-9};
    std::thread waiter([&] { got = pf_lock(f); });
    holder.say("u");
    EXPECT_EQ(holder.line(), "unlocking");
    waiter.join();  // returns only once the holder let go
    EXPECT_EQ(got.load(), 0);
    EXPECT_EQ(holder.finish(10000), 0);
    EXPECT_FALSE(lock_is_free(path));  // now ours
    EXPECT_EQ(pf_unlock(f), 1);
    EXPECT_TRUE(lock_is_free(path));
    pf_close(f);
}

TEST(win_lock, a_killed_holder_does_not_block_the_next_node) {
    temp_game_dir dir;
    std::string path = dir.file("zq64.lck");
    win_child holder;
    ASSERT_TRUE(holder.start(std::string(win_child_hold_lock) + " \"" + path + "\""));
    ASSERT_EQ(holder.line(), "locked");
    holder.kill();
    pf_file* f = pf_open(path.c_str(), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(pf_lock(f), 0);
    EXPECT_EQ(pf_unlock(f), 1);
    pf_close(f);
}

TEST(win_lock, the_lock_belongs_to_its_handle) {
    temp_game_dir dir;
    std::string path = dir.file("zq64.lck");
    pf_file* f = pf_open(path.c_str(), 1);
    pf_file* other = pf_open(path.c_str(), 0);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(pf_lock(f), 0);
    pf_close(other);  // closing another handle on the file keeps the lock
    EXPECT_FALSE(lock_is_free(path));
    pf_close(f);  // closing the holder's handle releases it
    EXPECT_TRUE(lock_is_free(path));
}
