// The door on Windows as a BBS starts it: a game made by the maintenance run, a
// socket caller who registers and plays through an inherited Winsock handle, two
// nodes at once, and a handle that is no socket. (Under Wine the sessions over an
// inherited socket are skipped; the link itself is tested in comm_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "db/db.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "support/door_game.h"
#include "support/session_driver.h"
#include "win_child.h"

TEST(win_door, maint_creates_the_universe_and_opens_it_again) {
    temp_game_dir d;
    ASSERT_TRUE(write_file_bytes(d.file("ZQ64.CFG"), {'S', 'e', 'c', 't', 'o', 'r', 's', '=', '1', '0', '0', '\r', '\n'}));
    std::string out, err;
    EXPECT_EQ(run_zq64({"MAINT", "-P", d.path}, &out, &err), 0) << err;
    EXPECT_NE(err.find("ZQ64: no game found in " + d.path + " - running Cosmogen with ZQ64.CFG settings.\n"),
              std::string::npos)
        << err;
    EXPECT_NE(out.find("ZQ64: maintenance complete.\n"), std::string::npos) << out;
    EXPECT_EQ(run_zq64({"MAINT", "-P", d.path}, &out, &err), 0);
    EXPECT_EQ(err.find("no game found"), std::string::npos) << err;
    ASSERT_EQ(db_open(d.path.c_str()), 0);
    EXPECT_EQ(db.hdr.num_sectors, 100);
    db_close();
}

TEST(win_door, a_handle_that_is_no_socket_exits_3) {
    game_dir g;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};  // inherited by the door, as a BBS's would be
    HANDLE file = ::CreateFileA(g.dir.file("not-a-socket").c_str(), GENERIC_READ | GENERIC_WRITE, 0, &sa,
                                CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string h = std::to_string(reinterpret_cast<uintptr_t>(file));
    std::string out, err;
    int rc = run_zq64({"-NOLOCAL", "-P", g.path, "-H", h}, &out, &err);
    ::CloseHandle(file);
    EXPECT_EQ(rc, 3);
    EXPECT_NE(err.find("ZQ64: cannot use the communications handle " + h + " (type 2).\n"), std::string::npos)
        << err;
}

TEST(win_door, a_socket_caller_registers_moves_and_leaves_and_the_files_show_it) {
    SKIP_INHERITED_SOCKET_UNDER_WINE();
    door_game g;
    door_caller c;
    door_start(c, g, "Wendy", 1);
    register_to_prompt(c, "Wendy", "Wanderer", 20000);
    type(c, "2\r");
    ASSERT_TRUE(see(c, "Sector  : 2 in The Federation.")) << c.screen();
    ASSERT_TRUE(see(c, "(?=Help)? ")) << c.screen();
    door_quit(c);
    g.read([] {
        int i = find_player("Wendy");
        ASSERT_GE(i, 0);
        EXPECT_EQ(db.players[i].sector, 2);
        EXPECT_EQ(db.players[i].online, 0);
        EXPECT_EQ(field_str(db.players[i].ship_name), "Wanderer");
    });
}

TEST(win_door, two_nodes_play_at_once_and_a_hangup_ends_a_node_with_0) {
    SKIP_INHERITED_SOCKET_UNDER_WINE();
    door_game g;
    door_caller a, b;
    door_register(a, g, "Alpha", 1);
    door_register(b, g, "Bravo", 2);
    // Both on the same files under the one lock: each sees the other's trader.
    type(a, "2\r");
    ASSERT_TRUE(see(a, "Sector  : 2 in The Federation.")) << a.screen();
    ASSERT_TRUE(see(a, "(?=Help)? ")) << a.screen();
    type(b, "2\r");
    ASSERT_TRUE(see(b, "Sector  : 2 in The Federation.")) << b.screen();
    ASSERT_TRUE(see(b, "Alpha")) << b.screen();
    node_hangup(b.node);
    EXPECT_EQ(node_wait_exit(b.node), 0);
    door_quit(a);
    g.read([] {
        EXPECT_EQ(db.players[find_player("Alpha")].online, 0);
        EXPECT_EQ(db.players[find_player("Bravo")].online, 0);
    });
}
