// The engine as several nodes use it: real processes on one game directory,
// sharing the lock, reloading by generation and writing back dirty records.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "db/db.h"
#include "support/temp_game.h"
#include "support/lock_watch.h"

namespace {

// A forked node: runs body (which returns the exit code) and exits without
// running the test framework's exit handlers. Pipes let the test pace it.
struct node_proc {
    // -1 means there is no process to kill or reap. finish() puts it back to -1 once the child is
    // reaped, so the destructor cannot signal an unrelated process that was later given the same
    // number.
    pid_t pid = -1;
    // In each pair, [0] is the reading end and [1] the writing end. After the fork each side keeps
    // one end of each pipe and closes the other.
    int to_child[2] = {-1, -1};
    int from_child[2] = {-1, -1};

    // The body runs in a copy of the test's memory taken at the fork. It can read the captured
    // variables and a game the test already has open, but what it changes there stays in the
    // child. Results come back only through the game files, the pipe and the exit code.
    explicit node_proc(const std::function<int(node_proc&)>& body) {
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(to_child[1]);
            close(from_child[0]);
            // 99 is the exit code when the body throws, so a test that expects 0 fails.
            int rc = 99;
            try {
                rc = body(*this);
            } catch (...) {
            }
            _exit(rc);
        }
        // Closing the child's ends here matters for heard(): if the test kept its own copy of
        // from_child[1], a read from a dead child would block forever instead of meeting end of
        // file.
        close(to_child[0]);
        close(from_child[1]);
    }
    // Covers a test that leaves early through a failed ASSERT while its node still runs or waits.
    // The kill comes before the wait, because a node in pause() or await() might otherwise not
    // end.
    ~node_proc() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {to_child[1], from_child[0]})
            if (fd >= 0) close(fd);
    }
    // In the child: tell the test something happened / wait for its go-ahead.
    void tell() { (void)!write(from_child[1], "x", 1); }
    // Blocks until go() sends its byte. The result of the read is ignored, so the body also
    // carries on if the read fails or meets end of file.
    void await() {
        char c;
        (void)!read(to_child[0], &c, 1);
    }
    // In the test: the counterparts.
    void go() { (void)!write(to_child[1], "x", 1); }
    // False means the child ended without a tell(), for example because db_open failed and the
    // body returned 1. Tests assert this before they rely on the child's state.
    bool heard() {
        char c;
        return read(from_child[0], &c, 1) == 1;
    }
    // Exit code, or -1 when the node has not finished within ms (it is then killed).
    int finish(int ms = 20000) {
        // Polls every 10 ms, so the default of 20000 gives up after about 2000 polls. A node stuck
        // on a lock then becomes a failed expectation instead of a hung test run.
        for (int waited = 0; waited < ms; waited += 10) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                // -2 stands for death by a signal and so differs both from a body's own exit code
                // and from the -1 of a timeout.
                return WIFEXITED(st) ? WEXITSTATUS(st) : -2;
            }
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return -1;
    }
};

// Maps each file name to its full contents. Comparing two snapshots therefore shows a file that
// was created or deleted as well as one whose bytes changed.
std::map<std::string, std::vector<unsigned char>> snapshot(const std::string& dir) {
    std::map<std::string, std::vector<unsigned char>> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files[e.path().filename().string()] = read_file_bytes(e.path().string());
    return files;
}

// Reads the file directly and bypasses the loaded tables, so it shows what was really written.
// Record idx needs (idx + 1) whole records in the file; with fewer, the result is an all-zero
// record.
player_rec player_in_file(const std::string& dir, int idx) {
    player_rec p{};
    auto bytes = read_file_bytes(dir + "/" + fn_plyr);
    if (bytes.size() >= (idx + 1) * sizeof p) std::memcpy(&p, bytes.data() + idx * sizeof p, sizeof p);
    return p;
}

// A file shorter than the header fills only the front of h and leaves the rest zero.
game_hdr header_in_file(const std::string& dir) {
    game_hdr h{};
    auto bytes = read_file_bytes(dir + "/" + fn_game);
    std::memcpy(&h, bytes.data(), std::min(bytes.size(), sizeof h));
    return h;
}

// Gives each test a fresh small game on disk that is closed again, so the test process and each
// forked node open it for themselves. sz keeps the table sizes the game was made with, for bounds
// checks.
class DbEngine : public ::testing::Test {
protected:
    temp_game_dir dir;
    small_game_sizes sz;
    void SetUp() override {
        ASSERT_EQ(make_small_game(dir.path, sz), 0);
        db_close();
    }
    void TearDown() override { db_close(); }
    const char* d() const { return dir.path.c_str(); }
};

}  // namespace

// Each node owns one trader and one sector, but all of them share the two table files. If an
// unlock wrote back a whole table from memory, it would undo the other nodes' records and the
// final sums would fall short.
TEST_F(DbEngine, nodes_changing_different_records_of_one_table_all_survive) {
    constexpr int nodes = 4, rounds = 40;
    std::vector<std::unique_ptr<node_proc>> procs;
    for (int n = 0; n < nodes; n++)
        procs.push_back(std::make_unique<node_proc>([&, n](node_proc&) {
            if (db_open(d()) != 0) return 1;
            for (int r = 0; r < rounds; r++) {
                // The change has to come after db_lock, which may reload records from the files,
                // and the marks before db_unlock, which writes only marked records.
                db_lock();
                db.players[n].credits += 1;
                db.sectors[n + 1].fighters += 2;
                db_dirty_pl(n);
                db_dirty_sec(n + 1);
                db_unlock();
            }
            db_close();
            return 0;
        }));
    for (auto& p : procs) EXPECT_EQ(p->finish(), 0);

    ASSERT_EQ(db_open(d()), 0);
    for (int n = 0; n < nodes; n++) {
        EXPECT_EQ(db.players[n].credits, rounds) << "node " << n;
        EXPECT_EQ(db.sectors[n + 1].fighters, 2 * rounds) << "node " << n;
    }
    // Each unlock moved each table it wrote by exactly one.
    EXPECT_EQ(db.hdr.gen[tab_players], nodes * rounds);
    // 4 nodes times 40 rounds gives 160 for each of the two tables. No node marked a planet, so
    // that counter stays at 0.
    EXPECT_EQ(db.hdr.gen[tab_sectors], nodes * rounds);
    EXPECT_EQ(db.hdr.gen[tab_planets], 0);
}

// All nodes increment one field, so a lock that let two of them in together, or that did not
// reload, would lose increments. The sum must be 3 * 50 = 150.
TEST_F(DbEngine, nodes_adding_to_the_same_record_under_the_lock_lose_nothing) {
    constexpr int nodes = 3, rounds = 50;
    std::vector<std::unique_ptr<node_proc>> procs;
    for (int n = 0; n < nodes; n++)
        procs.push_back(std::make_unique<node_proc>([&](node_proc&) {
            if (db_open(d()) != 0) return 1;
            for (int r = 0; r < rounds; r++) {
                db_lock();  // reloads the record another node just wrote
                db.corps[1].founded += 1;
                db_dirty_co(1);
                db_unlock();
            }
            return 0;
        }));
    for (auto& p : procs) EXPECT_EQ(p->finish(), 0);
    ASSERT_EQ(db_open(d()), 0);
    EXPECT_EQ(db.corps[1].founded, nodes * rounds);
}

TEST_F(DbEngine, the_later_writer_of_one_record_wins_over_what_it_reloaded) {
    // Node B opens first and so holds an old copy; A changes the record; B's
    // lock reloads it, and B's unlock writes the whole record as B left it.
    node_proc b([&](node_proc& self) {
        if (db_open(d()) != 0) return 1;
        self.tell();
        self.await();
        db_lock();
        // The unlock writes the whole record, so without this reload B would put the old turns
        // back over A's 7. The separate exit code 2 tells this failure from a failed open.
        if (db.players[2].turns != 7) return 2;  // A's change was reloaded
        db.players[2].credits = 222;
        db_dirty_pl(2);
        db_unlock();
        return 0;
    });
    // B must have loaded its old copy before A starts. Otherwise B would read A's change while
    // opening, and the reload under the lock would go untested.
    ASSERT_TRUE(b.heard());
    node_proc a([&](node_proc&) {
        if (db_open(d()) != 0) return 1;
        db_lock();
        db.players[2].credits = 111;
        db.players[2].turns = 7;
        db_dirty_pl(2);
        db_unlock();
        return 0;
    });
    ASSERT_EQ(a.finish(), 0);
    b.go();
    ASSERT_EQ(b.finish(), 0);
    player_rec p = player_in_file(dir.path, 2);
    EXPECT_EQ(p.credits, 222);
    EXPECT_EQ(p.turns, 7);
}

TEST_F(DbEngine, a_node_killed_while_holding_the_lock_does_not_block_the_next) {
    node_proc victim([&](node_proc& self) {
        if (db_open(d()) != 0) return 1;
        db_lock();
        db.players[0].credits = 999;  // changed but never written
        db_dirty_pl(0);
        self.tell();
        // Keeps the process alive with the lock held until the signal comes. It does not reach an
        // unlock, so the 999 exists only in its own memory.
        for (;;) pause();
    });
    ASSERT_TRUE(victim.heard());
    kill(victim.pid, SIGKILL);
    // This also reaps the victim, so it is certainly gone, and its lock dropped by the system,
    // before the next node starts.
    EXPECT_EQ(victim.finish(), -2);  // died of the signal

    node_proc next([&](node_proc&) {
        if (db_open(d()) != 0) return 1;
        db_lock();
        int seen = db.players[0].credits;
        db.players[0].credits = 5;
        db_dirty_pl(0);
        db_unlock();
        // Seeing 0 proves that the dead node's 999 did not reach the file; 3 reports that it did.
        return seen == 0 ? 0 : 3;
    });
    EXPECT_EQ(next.finish(5000), 0);
    EXPECT_EQ(player_in_file(dir.path, 0).credits, 5);
}

TEST_F(DbEngine, a_second_lock_is_ignored_and_the_first_unlock_releases) {
    ASSERT_EQ(db_open(d()), 0);
    db_lock();
    db_lock();
    EXPECT_EQ(db.locked, 1);

    node_proc waiter([&](node_proc& self) {
        if (db_open(d()) != 0) return 1;  // waits here while the test holds the lock
        self.tell();
        return 0;
    });
    // Fence: the other node's request shows blocked in the system's lock table.
    EXPECT_TRUE(lock_has_waiter(dir.file(fn_lock))) << "the other node got in while the lock was held";
    // waitpid with WNOHANG returns 0 while the child still runs and does not reap it, so finish()
    // below can still collect the exit code.
    EXPECT_EQ(waiter.pid > 0 && waitpid(waiter.pid, nullptr, WNOHANG) == 0, true)
        << "the other node got in while the lock was held";

    db_unlock();
    EXPECT_EQ(db.locked, 0);
    // Blocks until the waiter has got through db_open, which shows that one unlock was enough
    // after two locks.
    EXPECT_TRUE(waiter.heard());
    EXPECT_EQ(waiter.finish(5000), 0);
    EXPECT_EQ(db_unlock(), 0);  // a stray unlock changes nothing
}

TEST_F(DbEngine, refresh_inside_a_lock_neither_writes_nor_releases) {
    ASSERT_EQ(db_open(d()), 0);
    db_lock();
    db.players[1].credits = 50;
    db_dirty_pl(1);
    db_refresh();
    EXPECT_EQ(db.locked, 1);
    // The file and its counter still hold the old values, although the record is changed and
    // marked in memory. The mark must outlast the refresh, since the unlock below has to write the
    // 50.
    EXPECT_EQ(player_in_file(dir.path, 1).credits, 0);
    EXPECT_EQ(header_in_file(dir.path).gen[tab_players], 0);
    db_unlock();
    EXPECT_EQ(player_in_file(dir.path, 1).credits, 50);
    EXPECT_EQ(header_in_file(dir.path).gen[tab_players], 1);
}

TEST_F(DbEngine, a_lock_reloads_only_the_tables_another_node_changed) {
    ASSERT_EQ(db_open(d()), 0);
    node_proc other([&](node_proc&) {
        if (db_open(d()) != 0) return 1;
        db_lock();
        db.players[3].experience = 12;
        db.planets[0].fighters = 13;
        db_dirty_pl(3);
        db_dirty_pn(0);
        db_unlock();
        return 0;
    });
    // The other node must be finished before the refresh, so that both of its table changes are in
    // the files by then.
    ASSERT_EQ(other.finish(), 0);

    // Unsaved memory-only changes show which records were read again.
    db.sectors[4].navhaz = 77;
    // Trader 4 lies in the changed table but was not changed himself, while trader 3 was. After
    // the refresh the first keeps 77 and the second falls back to the file's 0.
    db.players[4].kills = 77;
    db.players[3].kills = 77;
    db_refresh();
    EXPECT_EQ(db.players[3].experience, 12);
    EXPECT_EQ(db.players[3].kills, 0) << "the changed record was read again";
    EXPECT_EQ(db.planets[0].fighters, 13);
    EXPECT_EQ(db.players[4].kills, 77) << "only the changed trader was read, not his table";
    EXPECT_EQ(db.sectors[4].navhaz, 77) << "sectors did not move and were not read";
}

// Every record of table t in memory as in its file, except record skip.
template <class Rec>
void expect_table_as_in_file(const std::string& path, const Rec* recs, int32_t n, int32_t skip) {
    auto bytes = read_file_bytes(path);
    // Ends the helper before memcmp could read past the end of a file that is too short.
    ASSERT_GE(bytes.size(), n * sizeof(Rec));
    for (int32_t k = 0; k < n; k++) {
        if (k == skip) continue;
        EXPECT_EQ(std::memcmp(&recs[k], bytes.data() + k * sizeof(Rec), sizeof(Rec)), 0) << "record " << k;
    }
}

TEST_F(DbEngine, a_node_behind_by_many_writes_sees_every_record_another_node_changed) {
    // The other node writes scattered records in many unlocks; this node then
    // catches up from the log of changes where it can, and reads the whole table
    // where the log is too short or damaged. Either way memory ends as the files.
    struct behind_case {
        // One way of falling behind: how many unlocks the other node makes, what is then done to
        // the log, and whether the refresh is expected to fall back to reading the whole table.
        const char* what;
        int writes;
        void (*damage)(const std::string& log);
        bool whole_table;
    };
    auto none = [](const std::string&) {};
    auto cut = [](const std::string& log) { write_file_bytes(log, {}); };
    auto flip = [](const std::string& log) {
        auto b = read_file_bytes(log);
        for (auto& c : b) c ^= 0x10;
        write_file_bytes(log, b);
    };
    const behind_case cases[] = {
        {"one write", 1, none, false},
        {"a dozen writes", 12, none, false},
        {"more writes than the log remembers", 70, none, true},
        {"log emptied", 12, cut, true},
        {"log damaged", 12, flip, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The game is made anew for each case, so the counters, the log and the credits start from
        // zero and a damaged log does not carry over.
        ASSERT_EQ(make_small_game(dir.path, sz), 0);
        db_close();
        ASSERT_EQ(db_open(d()), 0);
        node_proc other([&](node_proc&) {
            if (db_open(d()) != 0) return 1;
            for (int w = 0; w < c.writes; w++) {
                db_lock();
                // Spreads the writes over traders 0 to 3, which leaves trader 5 free as the marker
                // for a whole-table read.
                db.players[w % 4].credits += 1;
                db_dirty_pl(w % 4);
                // Every other sector and some more: more runs than one log slot names.
                for (int s = 1 + w % 2; s <= sz.sectors; s += 2) {
                    db.sectors[s].fighters += s;
                    db_dirty_sec(s);
                }
                db_unlock();
            }
            return 0;
        });
        ASSERT_EQ(other.finish(), 0);
        // The damage has to fall between the last write and the refresh, so that this node meets
        // the log only in its damaged state.
        c.damage(dir.file(fn_chng));

        db.players[5].kills = 77;  // unsaved: shows whether the whole table was read
        db_refresh();
        EXPECT_EQ(db.players[5].kills, c.whole_table ? 0 : 77);
        // Trader 5 is skipped because his unsaved 77 differs from the file whenever only the
        // logged records were read.
        expect_table_as_in_file(dir.file(fn_plyr), db.players, sz.players, 5);
        expect_table_as_in_file(dir.file(fn_sect), db.sectors, sz.sectors + 1, -1);
        // Trader 0 is credited in writes 0, 4, 8 and so on, which is the number of writes divided
        // by 4 and rounded up: 1 gives 1, 12 gives 3 and 70 gives 18.
        EXPECT_EQ(db.players[0].credits, (c.writes + 3) / 4);
        db_close();
    }
}

TEST_F(DbEngine, catching_up_reloads_the_logged_records_and_not_the_ones_between_them) {
    // Another node changes traders 1 and 4 in separate unlocks (each named in the
    // log); this node's unsaved change to trader 2, which lies between them,
    // survives the refresh that reads them back.
    ASSERT_EQ(db_open(d()), 0);
    node_proc other([&](node_proc&) {
        if (db_open(d()) != 0) return 1;
        // Trader 1 appears twice, so the catch-up must end with his latest state: 20 credits,
        // against 10 for trader 4.
        for (int idx : {1, 4, 1}) {
            db_lock();
            db.players[idx].credits += 10;
            db_dirty_pl(idx);
            db_unlock();
        }
        return 0;
    });
    ASSERT_EQ(other.finish(), 0);
    db.players[2].kills = 77;
    db_refresh();
    EXPECT_EQ(db.players[1].credits, 20);
    EXPECT_EQ(db.players[4].credits, 10);
    EXPECT_EQ(db.players[2].kills, 77);
}

TEST_F(DbEngine, a_refresh_that_finds_nothing_changed_does_not_wait_for_the_lock) {
    ASSERT_EQ(db_open(d()), 0);
    node_proc holder([&](node_proc& self) {
        if (db_open(d()) != 0) return 1;
        db_lock();
        self.tell();
        self.await();
        db.players[1].credits = 41;
        db_dirty_pl(1);
        db_unlock();
        self.tell();
        return 0;
    });
    ASSERT_TRUE(holder.heard());
    // The lock is held elsewhere: a quiet refresh still returns.
    node_proc refresher([&](node_proc&) {
        // Uses the game inherited through the fork instead of opening it, since opening waits for
        // the lock. It runs in its own process so that a refresh that blocks is killed by finish()
        // and reported as -1.
        db_refresh();
        return db.players[1].credits == 0 ? 0 : 2;
    });
    EXPECT_EQ(refresher.finish(), 0);
    holder.go();
    // This second tell comes after the holder's unlock, so the change is in the file before the
    // refresh below.
    ASSERT_TRUE(holder.heard());
    db_refresh();  // and a change made meanwhile is seen at once
    EXPECT_EQ(db.players[1].credits, 41);
    EXPECT_EQ(holder.finish(), 0);
}

TEST_F(DbEngine, only_marked_records_reach_the_file) {
    ASSERT_EQ(db_open(d()), 0);
    db_lock();
    for (int i = 1; i <= 5; i++) db.players[i].credits = 100 + i;
    db_dirty_pl(1);
    db_dirty_pl(3);
    db_dirty_pl(4);
    db_unlock();
    // Traders 2 and 5 were changed in memory but not marked, so the file still has 0 for them.
    // Three marks in one unlock move the counter by one, not by three.
    int32_t expect[6] = {0, 101, 0, 103, 104, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(player_in_file(dir.path, i).credits, expect[i]) << i;
    EXPECT_EQ(header_in_file(dir.path).gen[tab_players], 1);
}

TEST_F(DbEngine, many_marked_records_close_together_still_change_only_themselves_in_the_file) {
    // Marks every third sector of a larger table: the unlock writes them in a few
    // shared writes, yet the unmarked records between them, changed in memory
    // only, stay in the file as they were. Also when the file was cut short
    // under the records (the runs past its end are written one by one).
    struct span_case {
        const char* what;
        int64_t cut_to;  // bytes the sector file keeps first; -1 all
    };
    // The cut leaves records 0 to 1999 whole and 50 bytes of record 2000, so the marked sectors
    // lie on both sides of the end of the file.
    const span_case cases[] = {{"whole file", -1}, {"file cut in the middle", 2000 * static_cast<int64_t>(sizeof(sector_rec)) + 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        small_game_sizes big = sz;
        big.sectors = 4000;
        ASSERT_EQ(make_small_game(dir.path, big), 0);
        db_close();
        ASSERT_EQ(db_open(d()), 0);
        if (c.cut_to >= 0) {  // cut under the open game (a game cut before is not opened)
            auto bytes = read_file_bytes(dir.file(fn_sect));
            bytes.resize(static_cast<size_t>(c.cut_to));
            write_file_bytes(dir.file(fn_sect), bytes);
        }
        db_lock();
        for (int32_t s = 1; s <= big.sectors; s++) {
            db.sectors[s].fighters = s;
            if (s % 3 == 0) db_dirty_sec(s);
        }
        db_unlock();
        auto bytes = read_file_bytes(dir.file(fn_sect));
        // The last marked sector is 3999. Sector 4000 is unmarked, so a file that was cut need not
        // grow back to its full length.
        ASSERT_GE(bytes.size(), (big.sectors + 1) * sizeof(sector_rec) - sizeof(sector_rec) * 2);
        for (int32_t s = 1; s * sizeof(sector_rec) < bytes.size(); s++) {
            sector_rec r{};
            // The last record in the file may be partial. Only the bytes present are copied, and
            // the rest of r stays zero.
            std::memcpy(&r, bytes.data() + s * sizeof r, std::min(sizeof r, bytes.size() - s * sizeof r));
            if (s % 3 == 0) {
                ASSERT_EQ(r.fighters, s) << "sector " << s;
                ASSERT_EQ(std::memcmp(&r, &db.sectors[s], sizeof r), 0) << "sector " << s;
            } else {
                // This holds beyond the cut too, because a gap left by writing past the end of a
                // file reads as zeros.
                ASSERT_EQ(r.fighters, 0) << "sector " << s;
            }
        }
        db_close();
    }
}

// Sectors and corporations accept 0 up to and including their size, the other tables only 0 to
// size - 1. A refused index must neither disturb memory nor cause a write.
TEST_F(DbEngine, marking_calls_accept_exactly_the_records_of_their_table) {
    ASSERT_EQ(db_open(d()), 0);
    struct mark_case {
        int table;
        int32_t (*mark)(int32_t);
        int32_t index;
        bool accepted;
    };
    const mark_case cases[] = {
        {tab_sectors, db_dirty_sec, 0, true},           {tab_sectors, db_dirty_sec, sz.sectors, true},
        {tab_sectors, db_dirty_sec, sz.sectors + 1, false}, {tab_sectors, db_dirty_sec, -1, false},
        {tab_players, db_dirty_pl, 0, true},            {tab_players, db_dirty_pl, sz.players - 1, true},
        {tab_players, db_dirty_pl, sz.players, false},  {tab_planets, db_dirty_pn, sz.planets, false},
        {tab_planets, db_dirty_pn, sz.planets - 1, true}, {tab_corps, db_dirty_co, 0, true},
        {tab_corps, db_dirty_co, sz.corps, true},       {tab_corps, db_dirty_co, sz.corps + 1, false},
        {tab_npcs, db_dirty_npc, sz.npcs, false},       {tab_npcs, db_dirty_npc, INT32_MIN, false},
        {tab_npcs, db_dirty_npc, sz.npcs - 1, true},
    };
    for (const auto& c : cases) {
        db_lock();
        int32_t before = db.hdr.gen[c.table];
        // The index comes back even when it is refused, so the return value does not tell whether
        // the mark was taken. The counter in the file does.
        EXPECT_EQ(c.mark(c.index), c.index);
        db_unlock();
        EXPECT_EQ(header_in_file(dir.path).gen[c.table], before + (c.accepted ? 1 : 0))
            << "table " << c.table << " index " << c.index;
    }
}

TEST_F(DbEngine, a_table_cut_short_or_missing_is_not_opened_and_nothing_is_created) {
    ASSERT_EQ(db_open(d()), 0);
    db_close();
    struct damage {
        const char* what;
        std::function<void()> apply;
    };
    const damage cases[] = {
        {"record 1 cut mid-way", [&] { std::filesystem::resize_file(dir.file(fn_plyr), 400 + 100); }},
        {"a table deleted by hand", [&] { std::filesystem::remove(dir.file(fn_npc)); }},
        {"a table grown", [&] { std::filesystem::resize_file(dir.file(fn_corp), 5 * sizeof(corp_rec)); }},
        {"the mail file deleted", [&] { std::filesystem::remove(dir.file(fn_mail)); }},
    };
    for (const damage& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds the whole game while one file is damaged in place, so that each case starts from
        // an otherwise complete directory.
        temp_game_dir copy;
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            std::filesystem::copy(e.path(), copy.path + "/" + e.path().filename().string());
        const std::string saved = dir.path;
        c.apply();
        // Taken after the damage, so the comparison below shows whether the failed open repaired,
        // recreated or touched a file.
        auto before = snapshot(dir.path);
        EXPECT_EQ(db_open(d()), -2);
        EXPECT_EQ(db.players, nullptr);
        EXPECT_EQ(snapshot(dir.path), before);
        // Back to the whole game for the next case.
        for (const auto& e : std::filesystem::directory_iterator(copy.path))
            std::filesystem::copy(e.path(), saved + "/" + e.path().filename().string(),
                                  std::filesystem::copy_options::overwrite_existing);
        // A successful open here shows that the restore worked and that the refused open left
        // nothing behind that blocks the next one.
        ASSERT_EQ(db_open(d()), 0);
        db_close();
    }
}

TEST_F(DbEngine, a_header_that_is_not_a_game_gives_minus_two_and_touches_nothing) {
    std::filesystem::remove(dir.file(fn_corp));  // must not be recreated either
    auto good = read_file_bytes(dir.file(fn_game));
    struct bad_header {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
    };
    const bad_header cases[] = {
        {"short", [](auto& b) { b.resize(2731); }},
        {"empty", [](auto& b) { b.clear(); }},
        {"foreign magic", [](auto& b) { std::memcpy(b.data(), "ZQ64DB2", 7); }},
        {"other version", [](auto& b) { b[8] = 4; }},
        {"negative sectors", [](auto& b) { std::memset(b.data() + 12, 0xff, 4); }},
        {"absurd players", [](auto& b) { b[19] = 0x40; }},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy of the good header, so the kinds of damage do not pile
        // up.
        auto bytes = good;
        c.damage(bytes);
        write_file_bytes(dir.file(fn_game), bytes);
        auto before = snapshot(dir.path);
        EXPECT_EQ(db_open(d()), -2) << c.what;
        EXPECT_EQ(snapshot(dir.path), before) << c.what;
        EXPECT_EQ(db.players, nullptr) << c.what;
    }
}

TEST_F(DbEngine, a_directory_without_a_header_is_minus_one_and_keeps_its_files) {
    std::filesystem::remove(dir.file(fn_game));
    auto before = snapshot(dir.path);
    // -1 means no header was found, as against -2 for a header or table that is there but
    // unusable. A directory that does not exist counts as the first kind.
    EXPECT_EQ(db_open(d()), -1);
    EXPECT_EQ(snapshot(dir.path), before);
    EXPECT_EQ(db_open((dir.path + "/no/such/dir").c_str()), -1);
}

TEST_F(DbEngine, table_sizes_in_a_damaged_header_never_resize_the_loaded_tables) {
    ASSERT_EQ(db_open(d()), 0);
    game_hdr h = header_in_file(dir.path);
    h.num_sectors = 1000000;
    h.max_players = -3;
    // Moving the counter makes the refresh treat the sectors as changed, so the reload runs while
    // the header on disk claims the wrong sizes.
    h.gen[tab_sectors] += 5;
    std::vector<unsigned char> bytes(sizeof h);
    std::memcpy(bytes.data(), &h, sizeof h);
    write_file_bytes(dir.file(fn_game), bytes);

    db_refresh();
    EXPECT_EQ(db.hdr.num_sectors, sz.sectors);
    EXPECT_EQ(db.hdr.max_players, sz.players);
    // The counter is taken over from the file, while the sizes above keep the values the tables
    // were loaded with.
    EXPECT_EQ(db.hdr.gen[tab_sectors], 5);
    EXPECT_FALSE(db_sector_ok(sz.sectors + 1));
    EXPECT_TRUE(db_sector_ok(sz.sectors));
    // Trader numbers start at 1, so 0 is refused and sz.players is the last valid one. The marking
    // calls take indexes from 0 instead.
    EXPECT_FALSE(db_pnum_ok(0));
    EXPECT_TRUE(db_pnum_ok(sz.players));
}

TEST_F(DbEngine, generation_counter_at_its_top_moves_on_without_overflow) {
    ASSERT_EQ(db_open(d()), 0);
    db_lock();
    // Set under the lock so that the unlock itself has to step past the top. The counter goes on
    // at 1, since adding one to INT32_MAX would overflow.
    db.hdr.gen[tab_corps] = INT32_MAX;
    db_dirty_hdr();
    db_dirty_co(1);
    db_unlock();
    EXPECT_EQ(header_in_file(dir.path).gen[tab_corps], 1);
}

TEST_F(DbEngine, text_fields_without_a_terminator_in_the_files_end_inside_their_size) {
    auto sect = read_file_bytes(dir.file(fn_sect));
    // Fills the 28 bytes of port_name and the 28 after it, so no zero byte follows the name
    // nearby. A length of 27 shows that the last byte was made the terminator.
    std::memset(sect.data() + 3 * sizeof(sector_rec) + offsetof(sector_rec, port_name), 'P', 28 + 28);
    write_file_bytes(dir.file(fn_sect), sect);
    auto hdr = read_file_bytes(dir.file(fn_game));
    // The run covers 64 nebula names of 24 bytes, the notice of 160, 24 bytes more and 8 graffiti
    // lines of 80. The checks below look at the last entry of each array, where a loop that stops
    // early would show.
    std::memset(hdr.data() + offsetof(game_hdr, nebula_names), 'N', 1536 + 160 + 24 + 640);
    write_file_bytes(dir.file(fn_game), hdr);

    ASSERT_EQ(db_open(d()), 0);
    EXPECT_EQ(std::strlen(db.sectors[3].port_name), 27u);
    EXPECT_EQ(std::strlen(db.hdr.nebula_names[63]), 23u);
    EXPECT_EQ(std::strlen(db.hdr.tavern_notice), 159u);
    EXPECT_EQ(std::strlen(db.hdr.graffiti[7]), 79u);

    // The same holds for a table another node wrote damaged while we were open.
    auto pl = read_file_bytes(dir.file(fn_plyr));
    std::memset(pl.data() + offsetof(player_rec, alias), 'A', 24 + 40 + 28);
    write_file_bytes(dir.file(fn_plyr), pl);
    game_hdr h = header_in_file(dir.path);
    // Without a higher counter the refresh would take the traders as unchanged and would not read
    // the damaged file.
    h.gen[tab_players]++;
    std::vector<unsigned char> hb(sizeof h);
    std::memcpy(hb.data(), &h, sizeof h);
    write_file_bytes(dir.file(fn_game), hb);
    db_refresh();
    EXPECT_EQ(std::strlen(db.players[0].alias), 23u);
    EXPECT_EQ(std::strlen(db.players[0].bbs_name), 39u);
    EXPECT_EQ(std::strlen(db.players[0].ship_name), 27u);
}
