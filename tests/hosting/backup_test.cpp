// BACKUP while nodes play: the copy waits for the game lock, so it never catches
// a node half-way through a change, and the copy is a whole game.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/door_game.h"
#include "support/lock_watch.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

namespace {

std::string text_of(const std::string& path) {
    std::vector<unsigned char> b = read_file_bytes(path);
    return std::string(b.begin(), b.end());
}

}  // namespace

TEST(backup, waits_for_a_node_inside_a_change_and_copies_a_whole_game) {
    game_dir g;
    temp_game_dir dest;
    const std::string lock_path = g.path + "/zq64.lck";
    pf_file* lock = pf_open(lock_path.c_str(), 0);
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(pf_lock(lock), 0);  // a node in the middle of a change
    const std::string news = g.path + "/zq_news.txt";
    const std::string before = text_of(news);
    ASSERT_TRUE(write_file_bytes(news, std::vector<unsigned char>(before.begin(), before.end())));

    zq_node b = node_start({"BACKUP", "-P", g.path, dest.path}, false);
    ASSERT_TRUE(lock_has_waiter(lock_path)) << "the backup did not wait for the lock";
    const std::string after = before + "20991231 the second half of the change\n";
    ASSERT_TRUE(write_file_bytes(news, std::vector<unsigned char>(after.begin(), after.end())));
    pf_unlock(lock);
    pf_close(lock);
    ASSERT_EQ(node_wait_exit(b), 0);

    EXPECT_EQ(text_of(dest.file("zq_news.txt")), after);
    for (const char* f : {"zq_game.dat", "zq_sect.dat", "zq_plyr.dat", "zq_plnt.dat", "zq_corp.dat", "zq_npc.dat",
                          "zq_evnt.dat", "ZQ64.CFG"})
        EXPECT_EQ(read_file_bytes(dest.file(f)), read_file_bytes(g.path + "/" + f)) << f;
    EXPECT_FALSE(plat_exists(dest.file("zq64.lck").c_str()));
    std::string out, err;
    EXPECT_EQ(run_zq64({"CHECK", "-P", dest.path}, &out, &err), 0) << out << err;
}

TEST(backup, refuses_what_would_overwrite_a_game_or_has_nothing_to_copy) {
    game_dir g;
    temp_game_dir empty, other;
    struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{"BACKUP", "-P", g.path}, 1, "ZQ64: BACKUP needs a destination directory"},
        {{"BACKUP", "-P", g.path, g.path}, 1, "holds a game of its own"},
        {{"BACKUP", "-P", empty.path, other.path}, 2, "ZQ64: no game found in " + empty.path},
    };
    for (auto& c : cases) {
        std::string out, err;
        EXPECT_EQ(run_zq64(c.args, &out, &err), c.code) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}
