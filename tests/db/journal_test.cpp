// A node killed in the middle of writing one change: the change reaches the
// files whole or not at all, because the next node to lock finishes it from the
// journal the dead node wrote first.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db/db.h"
#include "platform/platform.h"
#include "support/temp_game.h"

namespace {

constexpr int killed = 9;

// Dies at the first write to the trader table, after the sector table's write.
int32_t die_at_traders(int op, const char* name, int64_t, int32_t count) {
    if (op == pf_op_write && std::strcmp(name, "zq_plyr.dat") == 0) _exit(killed);
    return count;
}

struct outcome {
    int32_t fighters, credits;
};

outcome open_and_look(const std::string& dir) {
    EXPECT_EQ(db_open(dir.c_str()), 0);
    outcome o{db.sectors[5].fighters, db.players[0].credits};
    db_close();
    return o;
}

TEST(Journal, a_change_cut_off_by_a_kill_is_finished_by_the_next_node) {
    temp_game_dir dir;
    ASSERT_EQ(make_small_game(dir.path), 0);
    db_close();

    // One change that costs the trader credits for fighters in a sector, written
    // by a node that dies between the two tables.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (db_open(dir.path.c_str()) != 0) _exit(1);
        pf_fault_set(die_at_traders);
        db_lock();
        db.sectors[5].fighters = 77;
        db_dirty_sec(5);
        db.players[0].credits = 5000;
        db_dirty_pl(0);
        db_unlock();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == killed) << status;

    // Without its journal the game would keep half the change.
    const std::string journal = dir.file("zq_jrnl.dat"), aside = journal + ".aside";
    ASSERT_EQ(std::rename(journal.c_str(), aside.c_str()), 0);
    const outcome half = open_and_look(dir.path);
    EXPECT_EQ(half.fighters, 77);
    EXPECT_NE(half.credits, 5000);
    ASSERT_EQ(std::rename(aside.c_str(), journal.c_str()), 0);

    // With it, the next node finds the whole change, and finishing it again
    // changes nothing.
    for (int again = 0; again < 2; again++) {
        const outcome whole = open_and_look(dir.path);
        EXPECT_EQ(whole.fighters, 77);
        EXPECT_EQ(whole.credits, 5000);
    }
}

// A journal as the first version wrote it, byte-wise check and all, left by a
// node that died before its writes: an upgraded node still finishes it.
TEST(Journal, a_journal_of_the_first_version_is_finished_too) {
    temp_game_dir dir;
    ASSERT_EQ(make_small_game(dir.path), 0);
    player_rec p = db.players[0];
    db_close();
    p.credits = 4242;

    struct {
        uint32_t magic, count, bytes, check;
        int32_t file, size;
        int64_t offset;
        player_rec rec;
    } j{0x4C4E524Au, 1, 16 + sizeof(player_rec), 0, 2 + tab_players, sizeof(player_rec), 0, p};
    uint32_t c = 2166136261u;
    const auto* b = reinterpret_cast<const unsigned char*>(&j.count);
    for (size_t k = 0; k < 8; k++) c = (c ^ b[k]) * 16777619u;
    b = reinterpret_cast<const unsigned char*>(&j.file);
    for (size_t k = 0; k < j.bytes; k++) c = (c ^ b[k]) * 16777619u;
    j.check = c;
    std::vector<unsigned char> bytes(reinterpret_cast<unsigned char*>(&j), reinterpret_cast<unsigned char*>(&j) + sizeof j);
    write_file_bytes(dir.file("zq_jrnl.dat"), bytes);

    EXPECT_EQ(open_and_look(dir.path).credits, 4242);
    // Marked done: a later change to that trader is not undone by a second replay.
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    db_lock();
    db.players[0].credits = 7;
    db_dirty_pl(0);
    db_unlock();
    db_close();
    EXPECT_EQ(open_and_look(dir.path).credits, 7);
}

}  // namespace

// A change of a whole table grows the journal file far past a usual change; the
// next change cuts it back, so one nightly pass does not stay on the disk.
TEST(Journal, a_journal_grown_by_one_large_change_is_cut_back_by_the_next) {
    temp_game_dir dir;
    small_game_sizes sz;
    sz.sectors = 4000;
    ASSERT_EQ(make_small_game(dir.path, sz), 0);
    db_lock();
    for (int32_t s = 1; s <= sz.sectors; s++) {
        db.sectors[s].fighters = 1;
        db_dirty_sec(s);
    }
    ASSERT_EQ(db_unlock(), 0);
    const int64_t large = static_cast<int64_t>(read_file_bytes(dir.file("zq_jrnl.dat")).size());
    EXPECT_GT(large, 4000 * static_cast<int64_t>(sizeof(sector_rec)));
    db_lock();
    db.players[0].credits = 7;
    db_dirty_pl(0);
    ASSERT_EQ(db_unlock(), 0);
    EXPECT_LT(read_file_bytes(dir.file("zq_jrnl.dat")).size(), 64u * 1024);
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_EQ(db.sectors[sz.sectors].fighters, 1);
    EXPECT_EQ(db.players[0].credits, 7);
    db_close();
}
