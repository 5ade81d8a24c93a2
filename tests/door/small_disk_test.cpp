// The game on a real small file system (a tmpfs the test mounts; skipped where it
// may not): filled to the last byte, every side file is written whole or not at
// all, the trader can still be marked offline and the game checks whole; mounted
// read-only, every way into the door names the file and the system's reason.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "maint/check.h"
#include "support/game_records.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

namespace {

// A tmpfs of the given size over a fresh temporary directory, unmounted at the end.
struct small_disk {
    temp_game_dir dir;
    bool mounted = false;
    explicit small_disk(const char* size) {
        const std::string opts = std::string("size=") + size + ",mode=0770";
        mounted = ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, opts.c_str()) == 0;
    }
    ~small_disk() {
        if (mounted) ::umount2(dir.path.c_str(), MNT_DETACH);
    }
    // A game of 100 sectors made by the door's own maintenance run, left open here.
    void make_game() {
        write_file_bytes(dir.file("ZQ64.CFG"), {'S', 'e', 'c', 't', 'o', 'r', 's', '=', '1', '0', '0', '\n'});
        std::string out, err;
        ASSERT_EQ(run_zq64({"MAINT", "-P", dir.path}, &out, &err), 0) << err;
        ASSERT_EQ(db_open(dir.path.c_str()), 0);
    }
    bool read_only() {
        return ::mount("tmpfs", dir.path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
};

// Fills the file system: a file grown until the disk refuses more.
void fill(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
    // Whatever room the last partial block left is taken byte by byte.
    f = std::fopen(path.c_str(), "ab");
    while (std::fputc('x', f) != EOF && std::fflush(f) == 0) {
    }
    std::fclose(f);
}

TEST(small_disk, full_every_side_file_is_whole_or_untouched_and_the_game_checks_whole) {
    small_disk disk("1m");
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
    const std::string& dir = disk.dir.path;
    disk.make_game();
    door_ready_trader(0, "Ann", 5).online = 1;
    db_lock();
    db_dirty_pl(0);
    ASSERT_EQ(db_unlock(), 0);
    fill(dir + "/filler");

    // Each side file wants room it cannot get: a new mail slot, events, a line of
    // the daily log, a trader's explored sectors, a change larger than the journal.
    // Each is tried as if by a node whose disk had not failed before.
    const struct {
        const char* what;
        std::function<void()> write;
    } writes[] = {
        {"mail", [] { mail_send(0, "Bob", "hello", 0); }},
        {"events", [] {
             for (int k = 0; k < 40; k++) evt_post(evt_radio, 0, 1, "message %d", k);
         }},
        {"daily log", [] { news_add_all(std::vector<std::string>(100, std::string(150, 'x'))); }},
        {"explored", [] {
             expl_load(0);
             for (int32_t s = 1; s <= db.hdr.num_sectors; s++) expl_set(0, s);
         }},
        {"journal", [] {
             db_lock();
             for (int32_t s = 1; s <= db.hdr.num_sectors; s++) {
                 db.sectors[s].fighters = 3;
                 db.sectors[s].fig_owner = 1;
                 db_dirty_sec(s);
             }
             db_unlock();
         }},
    };
    for (const auto& w : writes) {
        db_io_failed = 0;
        w.write();
        EXPECT_EQ(db_io_failed, 1) << w.what;
    }
    // The node that failed still lets its trader go at once.
    EXPECT_EQ(db_mark_offline(0, plat_now()), 0);
    db_close();

    const std::vector<unsigned char> log = read_file_bytes(dir + "/zq_news.txt");
    EXPECT_TRUE(log.empty() || log.back() == '\n') << "the daily log ends in half a line";
    const std::vector<std::string> faults = check_game_files(dir.c_str());
    EXPECT_TRUE(faults.empty()) << faults.front();
    ASSERT_EQ(db_open(dir.c_str()), 0);
    EXPECT_EQ(db.players[0].online, 0);
    EXPECT_EQ(db.sectors[5].fighters, 0);
    db_close();
}

TEST(small_disk, read_only_the_door_and_maint_name_the_file_and_the_reason_and_check_reads_it) {
    small_disk disk("1m");
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
    const std::string& dir = disk.dir.path;
    disk.make_game();
    db_close();
    ASSERT_TRUE(disk.read_only());
    const std::string reason = "ZQ64: " + dir + "/zq_game.dat: Read-only file system\n";
    struct entry {
        std::vector<std::string> args;
        int code;
        std::string says;
    } entries[] = {
        {{"MAINT", "-P", dir}, 2, reason},
        {{"-L", "-U", "Ann", "-P", dir}, 2, reason},
        {{"CHECK", "-P", dir}, 0, "whole"},
    };
    for (const entry& e : entries) {
        SCOPED_TRACE(e.args[0]);
        std::string out, err;
        EXPECT_EQ(run_zq64(e.args, &out, &err), e.code);
        EXPECT_NE((out + err).find(e.says), std::string::npos) << out << err;
    }
}

}  // namespace
