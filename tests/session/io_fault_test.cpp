// A node whose disk fails under it, end to end: the caller is told and the node
// ends in order; the lock is free; the files are whole; the next node, the real
// door, lets the same trader in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/db.h"
#include "maint/check.h"
#include "platform/platform.h"
#include "session/session.h"
#include "session/session_fixture.h"
#include "session/session_steps.h"
#include "setup/config.h"
#include "support/screen_capture.h"
#include "support/seams.h"
#include "term/term.h"

namespace {

// Every write to the trader table fails.
int32_t trader_table_fails(int op, const char* name, int64_t, int32_t count) {
    return op == pf_op_write && std::strcmp(name, "zq_plyr.dat") == 0 ? 0 : count;
}

// Every read of the header fails after the game was opened (the login's refresh
// cannot know what the other nodes changed).
int32_t header_reads_fail(int op, const char* name, int64_t, int32_t count) {
    return op == pf_op_read && std::strcmp(name, "zq_game.dat") == 0 ? count / 3 : count;
}

// One call of trader name on node 1 in this process, as the door's main runs it,
// with the keys typed up front; returns what the caller saw.
// The disk starts failing as the hook says once the game is open.
std::string play_in_process(const game_dir& g, const std::string& name, std::string_view keys,
                            pf_fault_fn disk) {
    session_reset();
    std::snprintf(sess.game_dir, sizeof sess.game_dir, "%s", g.path.c_str());
    std::snprintf(sess.real_name, sizeof sess.real_name, "%s", name.c_str());
    std::snprintf(sess.bbs_alias, sizeof sess.bbs_alias, "%s", name.c_str());
    sess.link_type = link_socket;
    sess.security = 10;
    sess.time_limit = 60;
    sess.node = 1;
    sess.screen_lines = 24;
    cfg_defaults(cfg);
    EXPECT_EQ(db_open(g.path.c_str()), 0);
    pf_fault_set(disk);

    screen_capture capture{{.ansi = false, .nonblocking_caller = true}};
    start_test_terminal(term_cfg{0, 24, 0, 300, 0});
    t_idle_hook = session_idle_hook;
    t_stop_hook = session_stop_reason;
    capture.type(keys);
    try {
        show_title_banner();
        if (session_login() == 0) {
            session_welcome();
            session_main_loop();
        }
    } catch (const t_bail_out& b) {
        EXPECT_EQ(b.reason, t_bail_io);
    }
    if (db.locked) db_unlock();
    t_idle_hook = nullptr;
    t_stop_hook = nullptr;
    try {
        session_finish();
    } catch (const t_bail_out&) {
    }
    session_reset();
    db_close();
    pf_fault_set(nullptr);
    return capture.take();
}

struct disk_case {
    const char* name;
    pf_fault_fn disk;
};
void PrintTo(const disk_case& c, std::ostream* os) { *os << c.name; }

class io_fault : public ::testing::TestWithParam<disk_case> {};

TEST_P(io_fault, a_node_whose_disk_fails_ends_in_order_and_the_next_node_plays) {
    game_dir g;
    session_register(g, "Ann", "Ann", "Ark");
    player_rec before = read_trader(g, 0);

    std::string screen;
    {
        test_clock clock;
        // The login's change of the trader fails; the keys after it are never used.
        screen = play_in_process(g, "Ann", "    DDDD", GetParam().disk);
    }
    EXPECT_NE(screen.find("The game files could not be read or written (is the disk full?).\nYour "
                          "last action was not saved.  Returning you to the BBS."),
              std::string::npos)
        << screen;
    EXPECT_EQ(db_io_failed, 1);
    EXPECT_FALSE(db.locked);

    // The trader's record is as the last sound session left it, and the game whole.
    player_rec after = read_trader(g, 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(check_game_files(g.path.c_str()), std::vector<std::string>{});

    caller next;
    start_caller(next, g, "Ann", "Ann", 2);
    welcome_to_prompt(next);
    EXPECT_EQ(quit_and_exit(next), 0);
}

const disk_case disk_cases[] = {
    {"trader_table_writes_fail", trader_table_fails},
    {"header_reads_fail", header_reads_fail},
};
INSTANTIATE_TEST_SUITE_P(disks, io_fault, ::testing::ValuesIn(disk_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
