// A full or failing disk under the engine: a short write, a failed write, a full
// disk and a failed read, each against the writes and reads a node makes. Whatever
// fails, the lock is free afterwards, the files hold what they held before the
// change that failed (never half of it), the process knows it must stop, and the
// next node opens the game.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "support/other_node.h"
#include "support/temp_game.h"

namespace {

// Kinds of failure a disk gives, and the system's refusal to open or lock a file.
enum class fault { short_write, failed_write, full_disk, failed_read, refused_open, refused_lock, refused_fopen };

// The armed fault: the next matching operation on the named file fails as kind
// says (every one from then on when persistent).
struct armed_fault {
    fault kind = fault::failed_write;
    std::string file;
    std::string dir;
    bool persistent = false;
    int hits = 0;
};
armed_fault g_fault;

int32_t inject(int op, const char* name, int64_t offset, int32_t count) {
    if (g_fault.file != name || (g_fault.hits > 0 && !g_fault.persistent)) return count;
    const int refused = g_fault.kind == fault::refused_open    ? pf_op_open
                        : g_fault.kind == fault::refused_lock  ? pf_op_lock
                        : g_fault.kind == fault::refused_fopen ? pf_op_fopen
                                                               : -1;
    if (refused >= 0) {
        if (op != refused) return count;
        g_fault.hits++;
        return 0;
    }
    if (op != pf_op_read && op != pf_op_write && op != pf_op_truncate && op != pf_op_sync) return count;
    bool reading = g_fault.kind == fault::failed_read;
    if (reading != (op == pf_op_read)) return count;
    if (g_fault.kind == fault::full_disk) {
        // Room only for what the file already holds: a write that grows it stops
        // at its end; one inside it goes through.
        struct stat st {};
        ::stat((g_fault.dir + "/" + name).c_str(), &st);
        if (offset + count <= st.st_size) return count;
        g_fault.hits++;
        return offset >= st.st_size ? 0 : static_cast<int32_t>(st.st_size - offset);
    }
    g_fault.hits++;
    if (g_fault.kind == fault::short_write) return count / 2;
    return 0;
}

// Arms a fault for one scope; the disk is sound again after it.
struct fault_scope {
    fault_scope(fault kind, const std::string& dir, const char* file, bool persistent = false) {
        g_fault = armed_fault{kind, file, dir, persistent, 0};
        pf_fault_set(inject);
    }
    ~fault_scope() { pf_fault_set(nullptr); }
    int hits() const { return g_fault.hits; }
};

constexpr const char* game_files[] = {"zq_game.dat", "zq_sect.dat", "zq_plyr.dat", "zq_plnt.dat",
                                      "zq_corp.dat", "zq_npc.dat",  "zq_mail.dat", "zq_evnt.dat",
                                      "zq_chng.dat"};

// 1 when some open file holds a lock on byte 0 of path.
bool lock_held(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

class IoFaults : public ::testing::Test {
protected:
    temp_game_dir dir;

    void SetUp() override {
        ASSERT_EQ(make_small_game(dir.path), 0);
        std::strcpy(db.players[0].alias, "Ann");
        db.players[0].credits = 100;
        db_lock();
        db_dirty_pl(0);
        db_unlock();
        ASSERT_EQ(mail_send(0, "Bob", "hello", 0), 0);  // a mail file with one slot in use
        ASSERT_GT(evt_post(evt_radio, 0, 1, "first"), 0);
        db_io_failed = 0;
    }
    void TearDown() override { db_close(); }

    std::map<std::string, std::vector<unsigned char>> snapshot() const {
        std::map<std::string, std::vector<unsigned char>> files;
        for (const char* name : game_files) files[name] = read_file_bytes(dir.file(name));
        return files;
    }

    // What must hold after any failure: the lock is free, the process knows, and
    // another node opens the game and finds it as it was before the failed change.
    // A game whose table was cut short before the change is refused when opened
    // (open_rc -2) instead.
    void expect_game_as_before(const std::map<std::string, std::vector<unsigned char>>& before, int open_rc = 0) {
        EXPECT_FALSE(db.locked);
        EXPECT_FALSE(lock_held(dir.file("zq64.lck")));
        EXPECT_EQ(db_io_failed, 1);
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(read_file_bytes(dir.file(name.c_str())) == bytes) << name << " changed";
        db_close();
        ASSERT_EQ(db_open(dir.path.c_str()), open_rc);
        if (open_rc != 0) return;
        EXPECT_STREQ(db.players[0].alias, "Ann");
        EXPECT_EQ(db.players[0].credits, 100);
    }
};

// A change of two tables: the sector is written first, the trader after it.
int change_sector_and_trader() {
    db_lock();
    db.sectors[5].fighters = 77;
    db_dirty_sec(5);
    db.players[0].credits = 5000;
    db_dirty_pl(0);
    return db_unlock();
}

struct write_case {
    const char* name;
    fault kind;
    const char* file;
    bool persistent;
};
void PrintTo(const write_case& c, std::ostream* os) { *os << c.name; }

class IoWriteFaults : public IoFaults, public ::testing::WithParamInterface<write_case> {};

TEST_P(IoWriteFaults, a_change_that_cannot_be_written_leaves_the_files_as_before) {
    const write_case& c = GetParam();
    auto before = snapshot();
    {
        fault_scope f(c.kind, dir.path, c.file, c.persistent);
        EXPECT_EQ(change_sector_and_trader(), -1);
        EXPECT_GT(f.hits(), 0);
    }
    expect_game_as_before(before);
    EXPECT_EQ(db.sectors[5].fighters, 0);
}

// The unlock writes the change log, then the header, then the sector run, then
// the trader run: a failure at each step finds the earlier ones to put back.
const write_case write_cases[] = {
    {"short_write_of_the_change_log", fault::short_write, "zq_chng.dat", false},
    {"failed_write_of_the_change_log", fault::failed_write, "zq_chng.dat", false},
    {"failed_read_of_the_header_at_the_lock", fault::failed_read, "zq_game.dat", false},
    {"short_write_of_the_trader_table", fault::short_write, "zq_plyr.dat", false},
    {"failed_write_of_the_trader_table", fault::failed_write, "zq_plyr.dat", false},
    {"failed_write_of_the_sector_table", fault::failed_write, "zq_sect.dat", false},
    {"short_write_of_the_header", fault::short_write, "zq_game.dat", false},
    {"failed_write_of_the_header", fault::failed_write, "zq_game.dat", false},
    {"disk_failing_for_good_at_the_trader_table", fault::failed_write, "zq_plyr.dat", true},
    {"failed_read_of_what_the_change_replaces", fault::failed_read, "zq_plyr.dat", false},
};
INSTANTIATE_TEST_SUITE_P(cases, IoWriteFaults, ::testing::ValuesIn(write_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that a change grows: a table cut short on disk, a change log not yet
// grown to its last slots. A failure later in the same unlock cuts a table back;
// the log may keep its new length, but only as empty slots (which tell a reader
// nothing, so it reads tables whole).
struct growth_case {
    const char* name;
    const char* cut;   // the file cut short before the change
    size_t keep;       // bytes it keeps
    fault kind;
    const char* fails;
};
void PrintTo(const growth_case& c, std::ostream* os) { *os << c.name; }

class IoGrowthFaults : public IoFaults, public ::testing::WithParamInterface<growth_case> {};

TEST_P(IoGrowthFaults, a_file_grown_by_a_change_that_fails_is_cut_back) {
    const growth_case& c = GetParam();
    // Cut while the game is open (a game cut short before is not opened at all).
    auto bytes = read_file_bytes(dir.file(c.cut));
    bytes.resize(c.keep);
    ASSERT_TRUE(write_file_bytes(dir.file(c.cut), bytes));
    auto before = snapshot();
    db_lock();
    db.sectors[5].fighters = 77;
    db_dirty_sec(5);
    db.players[0].credits = 5000;
    db_dirty_pl(0);
    db.players[3].credits = 1;
    db_dirty_pl(3);
    {
        fault_scope f(c.kind, dir.path, c.fails);
        EXPECT_EQ(db_unlock(), -1);
        EXPECT_GT(f.hits(), 0);
    }
    if (std::strcmp(c.cut, "zq_chng.dat") == 0) {
        auto log = read_file_bytes(dir.file("zq_chng.dat"));
        EXPECT_TRUE(std::all_of(log.begin(), log.end(), [](unsigned char b) { return b == 0; }));
        before.erase("zq_chng.dat");
    }
    expect_game_as_before(before, std::strcmp(c.cut, "zq_chng.dat") == 0 ? 0 : -2);
}

const growth_case growth_cases[] = {
    {"full_disk_past_the_end_of_the_trader_table", "zq_plyr.dat", sizeof(player_rec), fault::full_disk,
     "zq_plyr.dat"},
    {"new_log_slots_then_a_failed_header", "zq_chng.dat", 0, fault::failed_write, "zq_game.dat"},
    {"sector_table_grown_then_a_failed_trader_write", "zq_sect.dat", 0, fault::failed_write,
     "zq_plyr.dat"},
    {"full_disk_at_a_new_log_slot", "zq_chng.dat", 0, fault::full_disk, "zq_chng.dat"},
};
INSTANTIATE_TEST_SUITE_P(cases, IoGrowthFaults, ::testing::ValuesIn(growth_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The trader run fails, and so does every write of the header after it, so the
// header cannot be put back and keeps the new generations. The records were put
// back first: a node that follows the change log to the new generation reads
// the old records, whole, and the game stays sound.
bool g_records_failed = false;
int32_t records_then_header_fail(int op, const char* name, int64_t, int32_t count) {
    if (op != pf_op_write) return count;
    if (std::strcmp(name, "zq_plyr.dat") == 0 && !g_records_failed) {
        g_records_failed = true;
        return count / 2;
    }
    return g_records_failed && std::strcmp(name, "zq_game.dat") == 0 ? 0 : count;
}

TEST_F(IoFaults, a_header_that_cannot_be_put_back_leaves_only_old_records_to_read) {
    auto before = snapshot();
    game_hdr hdr_before = db.hdr;
    g_records_failed = false;
    pf_fault_set(records_then_header_fail);
    EXPECT_EQ(change_sector_and_trader(), -1);
    pf_fault_set(nullptr);
    EXPECT_TRUE(g_records_failed);
    EXPECT_FALSE(lock_held(dir.file("zq64.lck")));
    for (const char* name : {"zq_sect.dat", "zq_plyr.dat", "zq_mail.dat", "zq_evnt.dat"})
        EXPECT_TRUE(read_file_bytes(dir.file(name)) == before[name]) << name << " changed";

    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_EQ(db.hdr.gen[tab_players], hdr_before.gen[tab_players] + 1);  // the header left behind
    EXPECT_EQ(db.players[0].credits, 100);
    EXPECT_EQ(db.sectors[5].fighters, 0);
}

TEST_F(IoFaults, a_node_whose_disk_failed_writes_nothing_more) {
    {
        fault_scope f(fault::failed_write, dir.path, "zq_plyr.dat");
        EXPECT_EQ(change_sector_and_trader(), -1);
    }
    auto before = snapshot();
    auto news_before = read_file_bytes(dir.file("zq_news.txt"));
    // The disk is sound again, but what this node would do next may build on the
    // change it lost (paid, then given the goods): nothing of it is written.
    db_lock();
    EXPECT_EQ(db.players[0].credits, 100);  // the lost change is gone from memory too
    db.players[0].credits = 7;
    db_dirty_pl(0);
    EXPECT_EQ(db_unlock(), -1);
    EXPECT_EQ(mail_send(0, "Cid", "later", 0), -1);
    EXPECT_EQ(evt_post(evt_radio, 0, 1, "later"), 0);
    news_add("later");
    EXPECT_TRUE(read_file_bytes(dir.file("zq_news.txt")) == news_before);
    expect_game_as_before(before);
}

TEST_F(IoFaults, mail_that_cannot_be_written_is_not_half_there) {
    for (fault kind : {fault::short_write, fault::failed_write, fault::full_disk}) {
        SCOPED_TRACE(static_cast<int>(kind));
        db_io_failed = 0;
        auto before = snapshot();
        {
            fault_scope f(kind, dir.path, "zq_mail.dat");
            EXPECT_EQ(mail_send(0, "Cid", "a second message", 0), -1);
        }
        expect_game_as_before(before);
        mail_rec got[4];
        EXPECT_EQ(mail_read_all(0, got, 4), 1);
    }
}

TEST_F(IoFaults, an_event_that_cannot_be_written_is_never_seen) {
    int32_t last = 0;
    event_rec seen[8];
    ASSERT_EQ(evt_fetch(&last, seen, 8), 1);
    for (fault kind : {fault::short_write, fault::failed_write, fault::full_disk}) {
        SCOPED_TRACE(static_cast<int>(kind));
        db_io_failed = 0;
        {
            fault_scope f(kind, dir.path, "zq_evnt.dat");
            EXPECT_EQ(evt_post(evt_radio, 0, 1, "lost"), 0);
        }
        EXPECT_EQ(db_io_failed, 1);
        EXPECT_FALSE(lock_held(dir.file("zq64.lck")));
        EXPECT_EQ(evt_fetch(&last, seen, 8), 0);
    }
    // The ring goes on for the next node once the disk recovers, with the number
    // the lost one had.
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_EQ(evt_post(evt_radio, 0, 1, "second"), 2);
    ASSERT_EQ(evt_fetch(&last, seen, 8), 1);
    EXPECT_STREQ(seen[0].text, "second");
}

TEST_F(IoFaults, a_failed_reload_changes_nothing_and_the_next_lock_reads_again) {
    other_node(dir.path, [] {
        db.players[0].credits = 300;
        db_dirty_pl(0);
    });
    auto before = snapshot();
    {
        fault_scope f(fault::failed_read, dir.path, "zq_plyr.dat");
        db_lock();
        // The half-read table must not be written, nor anything else of this hold.
        db.sectors[5].fighters = 77;
        db_dirty_sec(5);
        db_dirty_pl(0);
        EXPECT_EQ(db_unlock(), -1);
    }
    EXPECT_FALSE(lock_held(dir.file("zq64.lck")));
    EXPECT_EQ(db_io_failed, 1);
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(read_file_bytes(dir.file(name.c_str())) == bytes) << name << " changed";
    db_refresh();
    EXPECT_EQ(db.players[0].credits, 300);
    EXPECT_EQ(db.sectors[5].fighters, 0);
}

TEST_F(IoFaults, a_change_log_that_cannot_be_read_only_costs_a_whole_table_read) {
    other_node(dir.path, [] {
        db.players[0].credits = 300;
        db_dirty_pl(0);
    });
    {
        fault_scope f(fault::failed_read, dir.path, "zq_chng.dat");
        db_refresh();
        EXPECT_GT(f.hits(), 0);
    }
    EXPECT_EQ(db.players[0].credits, 300);
    EXPECT_EQ(db_io_failed, 0);
}

TEST_F(IoFaults, a_game_whose_files_cannot_be_read_is_not_opened) {
    db_close();
    for (const char* file : {"zq_game.dat", "zq_plyr.dat"}) {
        SCOPED_TRACE(file);
        auto before = snapshot();
        {
            fault_scope f(fault::failed_read, dir.path, file);
            EXPECT_EQ(db_open(dir.path.c_str()), -1);  // -2 would call the header damaged
        }
        EXPECT_EQ(db_io_failed, 1);
        EXPECT_FALSE(lock_held(dir.file("zq64.lck")));
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(read_file_bytes(dir.file(name.c_str())) == bytes) << name << " changed";
    }
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_STREQ(db.players[0].alias, "Ann");
}

// A game file the system will not open, or a lock it will not give: the game is
// not opened, nothing is written, the lock is free, and the sysop hears which
// file and why (a refused lock reads as a failing disk). Without its journal the
// game still opens: changes are then written straight.
TEST_F(IoFaults, a_file_that_will_not_open_or_lock_keeps_the_game_shut_and_is_named) {
    struct refusal {
        fault kind;
        const char* file;
        int open_rc;
        bool named;
        bool as_failing_disk;  // db_io_failed: the sysop hears of the disk, not of one file
    } cases[] = {
        {fault::refused_open, "zq_game.dat", -1, true, true},  {fault::refused_open, "zq_plyr.dat", -1, true, false},
        {fault::refused_open, "zq_evnt.dat", -1, true, false}, {fault::refused_open, "zq64.lck", -1, true, false},
        {fault::refused_lock, "zq64.lck", -1, false, true},    {fault::refused_open, "zq_jrnl.dat", 0, false, false},
    };
    db_close();
    for (const refusal& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.kind == fault::refused_lock ? " locked" : " opened"));
        auto before = snapshot();
        {
            fault_scope f(c.kind, dir.path, c.file);
            EXPECT_EQ(db_open(dir.path.c_str()), c.open_rc);
            EXPECT_GT(f.hits(), 0);
            if (c.named) {
                EXPECT_EQ(std::string(pf_open_error()), dir.file(c.file) + ": Input/output error");
            }
            if (c.open_rc == 0) {
                EXPECT_EQ(change_sector_and_trader(), 0);
            }
            db_close();
        }
        EXPECT_EQ(db_io_failed, c.as_failing_disk ? 1 : 0);
        EXPECT_FALSE(lock_held(dir.file("zq64.lck")));
        if (c.open_rc == 0) continue;
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(read_file_bytes(dir.file(name.c_str())) == bytes) << name << " changed";
    }
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_EQ(db.players[0].credits, 5000);  // the change made without the journal
}

// The daily log that will not open, to add a line or to read them, costs those
// lines and nothing else: no failing disk is reported, and the game goes on.
TEST_F(IoFaults, a_daily_log_that_will_not_open_costs_only_its_lines) {
    news_add("kept");
    for (fault kind : {fault::refused_open, fault::refused_fopen}) {
        SCOPED_TRACE(static_cast<int>(kind));
        fault_scope f(kind, dir.path, "zq_news.txt");
        news_add("%s", kind == fault::refused_open ? "dropped" : "appended");
        char lines[4][news_entry_size];
        EXPECT_EQ(news_read(lines, 4, 1), kind == fault::refused_fopen ? 0 : 1);
        EXPECT_GT(f.hits(), 0);
    }
    EXPECT_EQ(db_io_failed, 0);
    char lines[4][news_entry_size];
    ASSERT_EQ(news_read(lines, 4, 1), 2);
    EXPECT_NE(std::string(lines[0]).find(" kept"), std::string::npos);
    EXPECT_NE(std::string(lines[1]).find(" appended"), std::string::npos);
    EXPECT_EQ(change_sector_and_trader(), 0);
}

// A lock the system will not give guards nothing: a change made in that hold is
// not written (another node may be writing the same records), and the next lock
// reads the game again.
TEST_F(IoFaults, a_change_under_a_refused_lock_is_not_written) {
    auto before = snapshot();
    {
        fault_scope f(fault::refused_lock, dir.path, "zq64.lck");
        EXPECT_EQ(change_sector_and_trader(), -1);
        EXPECT_GT(f.hits(), 0);
    }
    expect_game_as_before(before);
}

// Records a few apart share one write of the span they lie in, composed over
// what the file holds between them: cut short, the whole span goes back.
TEST_F(IoFaults, a_shared_write_of_neighbouring_records_goes_back_whole) {
    auto before = snapshot();
    db_lock();
    db.sectors[3].fighters = 30;
    db_dirty_sec(3);
    db.sectors[6].fighters = 60;
    db_dirty_sec(6);
    {
        fault_scope f(fault::short_write, dir.path, "zq_sect.dat");
        EXPECT_EQ(db_unlock(), -1);
        EXPECT_GT(f.hits(), 0);
    }
    expect_game_as_before(before);
    EXPECT_EQ(db.sectors[3].fighters, 0);
    EXPECT_EQ(db.sectors[6].fighters, 0);
}

}  // namespace

TEST_F(IoFaults, a_node_whose_disk_failed_still_marks_its_trader_offline) {
    db_lock();
    db.players[0].in_use = 1;
    db.players[0].online = 1;
    db_dirty_pl(0);
    db_unlock();
    {
        fault_scope f(fault::failed_write, dir.path, "zq_plyr.dat");
        EXPECT_EQ(change_sector_and_trader(), -1);
    }
    // The disk is back; the node writes nothing of its own memory, but its
    // trader's offline mark, and other nodes reload the table for it.
    const int32_t gen = db.hdr.gen[tab_players];
    EXPECT_EQ(db_mark_offline(0, 12345), 0);
    // With the disk failing again nothing more is written, and nothing half.
    auto before = snapshot();
    {
        fault_scope f(fault::short_write, dir.path, "zq_plyr.dat");
        EXPECT_EQ(db_mark_offline(0, 999), -1);
    }
    EXPECT_TRUE(read_file_bytes(dir.file("zq_plyr.dat")) == before["zq_plyr.dat"]);
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);  // the next node
    EXPECT_EQ(db.players[0].online, 0);
    EXPECT_EQ(db.players[0].last_login, 12345);
    EXPECT_EQ(db.players[0].credits, 100);  // the lost change stays lost
    EXPECT_EQ(db.hdr.gen[tab_players], gen + 1);
}

TEST_F(IoFaults, side_files_on_a_full_disk_are_written_whole_or_not_at_all) {
    // Each side file grown by one entry on a disk with no room left: the entry is
    // not there at all, and the file ends where it ended.
    struct side {
        const char* file;
        std::function<void()> write;
    } cases[] = {
        {"zq_evnt.dat", [] { evt_post(evt_radio, 0, 1, "lost"); }},
        {"zq_mail.dat", [] { mail_send(1, "Cid", "lost", 0); }},
        {"zq_news.txt", [] { news_add("lost"); }},
        {"zq_expl.dat", [] { expl_clear(5); }},
    };
    for (const side& c : cases) {
        SCOPED_TRACE(c.file);
        db_io_failed = 0;
        const auto before = read_file_bytes(dir.file(c.file));
        {
            fault_scope f(fault::full_disk, dir.path, c.file);
            c.write();
            EXPECT_GT(f.hits(), 0);
        }
        EXPECT_TRUE(read_file_bytes(dir.file(c.file)) == before);
        EXPECT_EQ(db_io_failed, 1);
    }
    db_close();
    EXPECT_EQ(db_open(dir.path.c_str()), 0);
}
