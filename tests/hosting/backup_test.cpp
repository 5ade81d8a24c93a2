// BACKUP while nodes play: the copy waits for the game lock, so it never catches
// a node half-way through a change, and the copy is a whole game.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/platform.h"
#include "support/door_game.h"
#include "support/lock_watch.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

namespace {

// ASSERT_TRUE returns from the function it stands in, which must therefore return void. Having the
// write in this helper lets the lambdas below, which return a string, use it; a failed write marks
// the test as failed, but the calling lambda carries on.
void spit(const std::string& path, const std::string& text) {
    ASSERT_TRUE(write_file_bytes(path, std::vector<unsigned char>(text.begin(), text.end())));
}

}  // namespace

// The test itself plays the busy node: it holds the game lock, starts the backup as a second
// process, finishes its change and only then lets go. The copied news must hold the finished text.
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
    // This must be seen before the second write. Without it, a backup that ignored the lock but
    // started slowly could still copy the finished file and pass.
    ASSERT_TRUE(lock_has_waiter(lock_path)) << "the backup did not wait for the lock";
    const std::string after = before + "20991231 the second half of the change\n";
    ASSERT_TRUE(write_file_bytes(news, std::vector<unsigned char>(after.begin(), after.end())));
    pf_unlock(lock);
    pf_close(lock);
    // The copies are read only after the backup has exited, so none of them can still be half
    // written.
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
    // Exit code 1 goes with a missing or unusable destination, 2 with a source that holds no game.
    // The message need only occur somewhere in the error output.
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

TEST(backup, writes_only_into_a_directory_of_its_own_never_through_a_link) {
    namespace fs = std::filesystem;
    game_dir g;
    temp_game_dir place;
    const std::string victim = place.file("victim");  // what a planted link points at
    spit(victim, "precious");
    struct {
        const char* what;
        // Called only when its case comes up. All cases share one parent directory, so the traps
        // laid earlier are still there and are compared again in each later case.
        std::function<std::string()> lay;  // lays the trap, returns the destination
        std::string message;
    } cases[] = {
        {"a symbolic link as the destination",
         [&] {
             // The target is an empty directory, so the link itself is the only ground for
             // refusal.
             fs::create_directory(place.file("target"));
             fs::create_directory_symlink(place.file("target"), place.file("link"));
             return place.file("link");
         },
         "is no directory (a file or a symbolic link)"},
        {"a link planted in the destination",
         [&] {
             fs::create_directory(place.file("planted"));
             // The link bears the name of a game file, so a copy that followed it would overwrite
             // the victim.
             fs::create_symlink(victim, place.file("planted/zq_plyr.dat"));
             return place.file("planted");
         },
         "is not empty"},
        {"a file someone made there first",
         [&] {
             fs::create_directory(place.file("precreated"));
             spit(place.file("precreated/zq_mail.dat"), "");
             // The umask can trim the mode a file is created with, so 0666 is set explicitly.
             chmod(place.file("precreated/zq_mail.dat").c_str(), 0666);
             return place.file("precreated");
         },
         "is not empty"},
        {"a plain file as the destination",
         [&] {
             spit(place.file("plain"), "x");
             return place.file("plain");
         },
         "is no directory"},
        {"a destination whose parent is missing", [&] { return place.file("no/such"); },
         "cannot create the backup directory " + place.file("no") + ": No such file or directory"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The trap is laid before the first snapshot, so that only what the backup does can make
        // the two differ.
        const std::string dest = c.lay();
        std::map<std::string, std::string> before;
        // Maps each path to its content, with "link" for symbolic links and an empty string for
        // directories. Links are tested for first because is_regular_file follows them. The
        // iterator does not descend into linked directories.
        for (const auto& e : fs::recursive_directory_iterator(place.path))
            before[e.path().string()] = e.is_symlink() ? "link" : e.is_regular_file() ? text_of(e.path().string()) : "";
        std::string out, err;
        EXPECT_EQ(run_zq64({"BACKUP", "-P", g.path, dest}, &out, &err), 1) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        std::map<std::string, std::string> after;
        for (const auto& e : fs::recursive_directory_iterator(place.path))
            after[e.path().string()] = e.is_symlink() ? "link" : e.is_regular_file() ? text_of(e.path().string()) : "";
        EXPECT_TRUE(after == before) << "the destination changed";
    }
    EXPECT_EQ(text_of(victim), "precious");

    // A destination that does not exist yet is made, for the game's user and group
    // only, and so is every copy in it, whatever the umask lets through.
    const mode_t old = umask(0);
    const std::string fresh = place.file("fresh");
    std::string out, err;
    EXPECT_EQ(run_zq64({"BACKUP", "-P", g.path, fresh}, &out, &err), 0) << err;
    // With the mask at 0 no permission bits were filtered out, so the modes checked below are the
    // backup's own choice. The mask belongs to the whole process; the EXPECT above, unlike an
    // ASSERT, does not return early and skip this restore.
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    // st_mode also holds the file type: a directory's 040770 masked with 07777 leaves 0770. The
    // mask keeps the setuid, setgid and sticky bits, so a stray one fails too.
    EXPECT_EQ(st.st_mode & 07777, 0770u);
    for (const char* f : {"zq_game.dat", "zq_plyr.dat", "zq_mail.dat", "zq_jrnl.dat", "zq_chng.dat", "ZQ64.CFG"}) {
        // ASSERT, because after a failed stat st could still hold the previous file's mode.
        ASSERT_EQ(stat((fresh + "/" + f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 07777, 0660u) << f;
    }
    EXPECT_EQ(run_zq64({"CHECK", "-P", fresh}, &out, &err), 0) << out << err;
}
