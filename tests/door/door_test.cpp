// The door as a BBS starts it: exit codes, start-up messages, the game directory
// left alone when it cannot be used, and the first bytes a caller receives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "db/db.h"
#include "platform/platform.h"
#include "support/game_records.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void spit(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// A small universe keeps creation quick, and a config in the game directory keeps
// the door from writing a default one beside the binary.
void small_config(const temp_game_dir& d) { spit(d.file("ZQ64.CFG"), "Sectors = 100\r\nMaxPlayers = 10\r\n"); }

}  // namespace

TEST(door_start, bad_command_lines_print_the_usage_and_exit_1) {
    struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-?"}, ""},
        {{"--help"}, ""},
        {{"-X"}, "ZQ64: unknown option -X\n"},
        {{"-D", "/nonexistent/zq64/DOOR32.SYS"}, "ZQ64: cannot open drop file /nonexistent/zq64/DOOR32.SYS\n"},
    };
    for (auto& c : cases) {
        std::string out, err;
        EXPECT_EQ(run_zq64(c.args, &out, &err), 1) << c.args[0];
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        EXPECT_NE(err.find("Usage: ZQ64 [options]\n"), std::string::npos) << err;
        EXPECT_TRUE(out.empty());
    }
}

TEST(door_start, the_version_is_shown_on_standard_output_with_exit_0) {
    for (const char* arg : {"--version", "-V"}) {
        std::string out, err;
        EXPECT_EQ(run_zq64({arg}, &out, &err), 0) << arg;
        EXPECT_EQ(out, std::string("ZQ64 1.0 (") + plat_system_name() + ")\n");
        EXPECT_EQ(err, "");
    }
}

TEST(door_start, newgame_asks_for_the_word_backs_the_game_up_and_then_makes_a_new_universe) {
    temp_game_dir d;
    small_config(d);
    std::string out, err;
    ASSERT_EQ(run_zq64({"MAINT", "-P", d.path}, &out, &err), 0) << err;
    const std::string old_game = slurp(d.file("zq_game.dat"));

    // Anything but the word itself (or no answer at all) changes nothing.
    for (const char* typed : {"yes\n", "newgame\n", ""}) {
        temp_game_dir dest;
        EXPECT_EQ(run_zq64({"NEWGAME", "-P", d.path, dest.path}, &out, &err, typed), 1) << typed;
        // Terra is the one planet of a new universe.
        EXPECT_TRUE(std::regex_search(out, std::regex("This ends the game in " + d.path +
                                                      ": day [0-9]+, 0 traders, 1 planets, 0 corporations\\.\n")))
            << out;
        EXPECT_NE(out.find("Type NEWGAME to go on: \nNothing was changed.\n"), std::string::npos) << out;
        EXPECT_EQ(slurp(d.file("zq_game.dat")), old_game);
        EXPECT_FALSE(std::filesystem::exists(dest.file("zq_game.dat")));
    }
    EXPECT_EQ(run_zq64({"NEWGAME", "-P", d.path}, &out, &err, "NEWGAME\n"), 1);
    EXPECT_NE(err.find("NEWGAME needs a directory for the backup"), std::string::npos) << err;
    EXPECT_EQ(slurp(d.file("zq_game.dat")), old_game);

    temp_game_dir dest;
    ASSERT_EQ(run_zq64({"NEWGAME", "-P", d.path, dest.path}, &out, &err, "NEWGAME\r\n"), 0) << err;
    EXPECT_NE(out.find("ZQ64: a new game was made in " + d.path + "; the old one is in " + dest.path + ".\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(slurp(dest.file("zq_game.dat")), old_game);
    EXPECT_NE(slurp(d.file("zq_game.dat")), old_game);
    // The new game opens whole.
    EXPECT_EQ(run_zq64({"CHECK", "-P", d.path}, &out, &err), 0) << out << err;
}

TEST(door_start, a_damaged_header_is_left_untouched_with_exit_2) {
    for (std::string header : {std::string("ZQ64"), std::string(2732, 'x')}) {
        temp_game_dir d;
        small_config(d);
        spit(d.file("zq_game.dat"), header);
        std::string out, err;
        EXPECT_EQ(run_zq64({"MAINT", "-P", d.path}, &out, &err), 2);
        EXPECT_EQ(err.rfind("ZQ64: cannot open the game data in " + d.path + "\nZQ64: zq_game.dat: ", 0), 0u) << err;
        EXPECT_EQ(slurp(d.file("zq_game.dat")), header);
        EXPECT_FALSE(access(d.file("zq_sect.dat").c_str(), F_OK) == 0);
    }
}

TEST(door_start, maint_creates_a_missing_universe_and_never_touches_a_connection) {
    temp_game_dir d;
    small_config(d);
    std::string out, err;
    // A drop file that does not exist is never read in maintenance mode.
    EXPECT_EQ(run_zq64({"MAINT", "-P", d.path, "-D", "/nonexistent/DOOR.SYS"}, &out, &err), 0);
    EXPECT_NE(err.find("ZQ64: no game found in " + d.path +
                       " - running Cosmogen with ZQ64.CFG settings.\n"),
              std::string::npos);
    EXPECT_NE(out.find("ZQ64: maintenance complete.\n"), std::string::npos);
    EXPECT_EQ(access(d.file("zq_game.dat").c_str(), F_OK), 0);
    // A second run opens the game it made.
    EXPECT_EQ(run_zq64({"MAINT", "-P", d.path}, &out, &err), 0);
    EXPECT_EQ(err.find("no game found"), std::string::npos);
}

TEST(door_start, a_game_is_on_day_1_until_its_first_night_whoever_made_it) {
    for (const bool made_by_a_caller : {false, true}) {
        SCOPED_TRACE(made_by_a_caller ? "made by the first caller" : "made by MAINT");
        temp_game_dir d;
        small_config(d);
        if (made_by_a_caller) {
            zq_node n = node_start({"-NOLOCAL", "-P", d.path});
            ASSERT_TRUE(node_expect(n, "Your trader's name, or a new one: ", 20000));
            node_send(n, "\r");
            ASSERT_TRUE(node_expect(n, "[Pause]"));
            node_send(n, " ");
            EXPECT_EQ(node_wait_exit(n), 0);
        }
        // The sysop's MAINT on the day the game was made, as the README has it.
        std::string out, err;
        ASSERT_EQ(run_zq64({"MAINT", "-P", d.path}, &out, &err), 0) << err;
        EXPECT_NE(out.find(" ZQ64: maintenance: the game was made today; its first daily pass runs tomorrow.\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(" ZQ64: maintenance complete.\n"), std::string::npos) << out;
        EXPECT_EQ(slurp(d.file("zq_news.txt")).find("Turns have been restored"), std::string::npos);

        ASSERT_EQ(db_open(d.path.c_str()), 0);
        db_lock();
        door_ready_trader(0, "Jane", 1);
        db_dirty_pl(0);
        db_unlock();
        db_close();
        write_door32(d.path, 0, "Jane Caller", "Jane", 1, 60);
        caller jane;
        jane.node = node_start({"-NOLOCAL", "-P", d.path, "-D", d.file("DOOR32.SYS")});
        EXPECT_TRUE(see(jane, "Traders registered: 1.  Day 1 of this game.\n", 20000)) << jane.screen();
        node_hangup(jane.node);
        EXPECT_EQ(node_wait_exit(jane.node), 0);

        // The first night's pass makes it day 2.
        ASSERT_EQ(db_open(d.path.c_str()), 0);
        db_lock();
        db.hdr.last_maint_day = 0;
        db_dirty_hdr();
        db_unlock();
        EXPECT_EQ(db.hdr.days_run, 0);
        db_close();
        ASSERT_EQ(run_zq64({"MAINT", "-P", d.path}, &out, &err), 0) << err;
        EXPECT_NE(slurp(d.file("zq_news.txt")).find("Turns have been restored"), std::string::npos);
        ASSERT_EQ(db_open(d.path.c_str()), 0);
        EXPECT_EQ(db.hdr.days_run, 1);
        db_close();
    }
}

TEST(door_start, a_handle_that_is_no_socket_exits_3) {
    temp_game_dir d;
    small_config(d);
    spit(d.file("not-a-socket"), "x");
    int fd = open(d.file("not-a-socket").c_str(), O_RDONLY);  // inherited by the door
    ASSERT_GE(fd, 0);
    std::string out, err;
    int rc = run_zq64({"-NOLOCAL", "-P", d.path, "-H", std::to_string(fd)}, &out, &err);
    close(fd);
    EXPECT_EQ(rc, 3);
    EXPECT_NE(err.find("ZQ64: cannot use the communications handle " + std::to_string(fd) +
                       " (type 2).\n"),
              std::string::npos)
        << err;
}

TEST(door_session, a_socket_caller_sees_the_banner_and_a_hangup_ends_the_node_with_0) {
    temp_game_dir d;
    small_config(d);
    write_door32(d.path, 0, "Jane Caller", "Jane", 1, 60);  // -H overrides the handle
    zq_node n = node_start({"-NOLOCAL", "-P", d.path, "-D", d.file("DOOR32.SYS")});
    ASSERT_GT(n.pid, 0);
    // Clear screen and home, then the box.
    EXPECT_TRUE(node_expect(n, "\x1b[2J\x1b[H", 20000));
    EXPECT_TRUE(node_expect(n, "+--------------------------------------------------------------+"));
    EXPECT_TRUE(node_expect(n, "Z Q 6 4"));
    node_hangup(n);
    EXPECT_EQ(node_wait_exit(n), 0);
}

TEST(door_session, a_caller_the_bbs_did_not_name_is_refused_not_given_a_shared_trader) {
    temp_game_dir d;
    small_config(d);
    zq_node n = node_start({"-NOLOCAL", "-P", d.path});  // a bare -H, no drop file
    ASSERT_GT(n.pid, 0);
    // Nobody vouches for him: he must name a trader of his own (and prove it with
    // a password); saying nothing ends the call.
    EXPECT_TRUE(node_expect(n, "Your trader's name, or a new one: ", 20000));
    node_send(n, "\r");
    EXPECT_TRUE(node_expect(n, "[Pause]"));
    node_send(n, " ");
    EXPECT_EQ(node_wait_exit(n), 0);
    // Nobody was registered.
    std::string players = slurp(d.file("zq_plyr.dat"));
    EXPECT_EQ(players.find_first_not_of('\0'), std::string::npos);
}
