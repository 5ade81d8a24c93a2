// Starting the door with a bad handle, a bad drop file or an unusable game
// directory: the sysop is told exactly what is wrong, and the game files are never
// touched by a handle that is not the caller's.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/session_driver.h"
#include "support/temp_game.h"

namespace {

void spit(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// A DOOR32.SYS whose first two lines (connection type and handle) are given.
void door32_file(const std::string& path, const std::string& type, const std::string& handle) {
    spit(path, type + "\r\n" + handle +
                   "\r\n38400\r\nTestBBS\r\n1\r\nJane Caller\r\nJane\r\n100\r\n60\r\n1\r\n1\r\n");
}

// A game directory with a small universe made by the door itself.
void make_game(const temp_game_dir& d) {
    spit(d.file("ZQ64.CFG"), "Sectors = 100\r\nMaxPlayers = 10\r\n");
    std::string out, err;
    ASSERT_EQ(run_zq64({"MAINT", "-P", d.path}, &out, &err), 0) << err;
}

// Every file of the directory and its bytes.
std::map<std::string, std::vector<unsigned char>> snapshot(const std::string& dir) {
    std::map<std::string, std::vector<unsigned char>> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().filename().string()] = read_file_bytes(e.path().string());
    return files;
}

// Runs zq64 as a BBS without a connection would: nothing open but standard input
// (/dev/null), output and error, so the door's own files get descriptors 3, 4, 5...
// With as_nobody (and only when we are root) the door runs as user and group 65534.
// Returns the exit code (-1 when it had to be killed) and what went to standard error.
int run_bare(const std::vector<std::string>& args, std::string* err, bool as_nobody = false) {
    int pe[2];
    if (pipe(pe) != 0) return -1;
    std::vector<std::string> full{ZQ64_BIN};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : full) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(pe[1], 2);
        for (int fd = 3; fd < 1024; fd++) close(fd);
        if (as_nobody && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pe[1]);
    std::string e;
    for (;;) {
        pollfd p{pe[0], POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        char buf[4096];
        ssize_t r = read(pe[0], buf, sizeof buf);
        if (r <= 0) break;
        e.append(buf, static_cast<size_t>(r));
    }
    close(pe[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (err) *err = e;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

TEST(door_start, a_serial_handle_that_is_no_terminal_leaves_the_game_untouched_with_exit_3) {
    temp_game_dir d;
    make_game(d);
    struct {
        std::string type, handle;
        std::vector<std::string> extra;
    } cases[] = {
        // The door's own files are the first descriptors it opens.
        {"1", "3", {}}, {"1", "4", {}}, {"1", "5", {}}, {"1", "6", {}}, {"1", "9", {}},
        // -H names the handle, the file says serial.
        {"1", "0", {"-H", "4"}},
        // A socket handle that is one of the door's files.
        {"2", "4", {}},
    };
    for (const auto& c : cases) {
        std::string drop = d.path + "/node/DOOR32.SYS";
        std::filesystem::create_directories(d.path + "/node");
        door32_file(drop, c.type, c.handle);
        auto before = snapshot(d.path);
        std::vector<std::string> args{"-NOLOCAL", "-P", d.path, "-D", drop};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        std::string err;
        std::string handle = c.extra.empty() ? c.handle : c.extra[1];
        SCOPED_TRACE("type " + c.type + " handle " + handle);
        EXPECT_EQ(run_bare(args, &err), 3);
        EXPECT_EQ(err, "ZQ64: cannot use the communications handle " + handle + " (type " + c.type +
                           ").\n");
        EXPECT_TRUE(snapshot(d.path) == before) << "a game file changed";
    }
}

TEST(door_start, drop_file_faults_end_with_exit_1_and_say_what_is_wrong) {
    temp_game_dir d;
    make_game(d);
    std::filesystem::create_directories(d.path + "/empty");
    std::filesystem::create_directories(d.path + "/word");
    door32_file(d.path + "/word/DOOR32.SYS", "telnet", "5");
    std::filesystem::create_directories(d.path + "/local");
    door32_file(d.path + "/local/DOOR32.SYS", "0", "0");
    struct {
        std::string drop, message;
    } cases[] = {
        {d.path + "/empty/",
         "ZQ64: no drop file in " + d.path +
             "/empty/ - looked for DOOR32.SYS, door32.sys, DOOR.SYS and door.sys\n"},
        {d.path + "/word/DOOR32.SYS",
         "ZQ64: drop file " + d.path + "/word/DOOR32.SYS names no connection type on line 1 (\"telnet\")\n"},
        // Standard input is no terminal: nobody could play a local session.
        {d.path + "/local/DOOR32.SYS",
         "ZQ64: drop file " + d.path +
             "/local/DOOR32.SYS asks for a local session, but no console is attached\n"},
    };
    auto before = snapshot(d.path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop);
        std::string err;
        EXPECT_EQ(run_bare({"-P", d.path, "-D", c.drop}, &err), 1);
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
    }
    EXPECT_TRUE(snapshot(d.path) == before) << "a game file changed";
}

TEST(door_start, a_game_directory_that_cannot_be_used_is_named_with_the_systems_reason) {
    temp_game_dir d;
    chmod(d.path.c_str(), 0755);
    std::string missing = d.path + "/missing";
    std::string file = d.file("plain");
    spit(file, "x");
    std::string locked = d.path + "/locked";
    std::filesystem::create_directories(locked);
    chmod(locked.c_str(), 0555);  // nobody but root may create files in it
    struct {
        std::string dir, reason;
        bool as_nobody;
    } cases[] = {
        {missing, missing + ": No such file or directory", false},
        {file, file + ": Not a directory", false},
        {locked, locked + "/zq_game.dat: Permission denied", true},
    };
    // Without a ZQ64.CFG in the game directory the door writes one beside itself.
    std::string exe_cfg = std::filesystem::path(ZQ64_BIN).parent_path() / "ZQ64.CFG";
    bool had_exe_cfg = std::filesystem::exists(exe_cfg);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        for (const char* mode : {"MAINT", "-L"}) {
            std::string err;
            EXPECT_EQ(run_bare({mode, "-P", c.dir}, &err, c.as_nobody), 2);
            std::string tail = "ZQ64: cannot open the game data in " + c.dir + "\nZQ64: " + c.reason + "\n";
            ASSERT_GE(err.size(), tail.size()) << err;
            EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
            // Only a directory that exists is offered a new universe.
            EXPECT_EQ(err.find("no game found") != std::string::npos, c.dir == locked) << err;
        }
    }
    if (!had_exe_cfg) std::filesystem::remove(exe_cfg);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(std::filesystem::is_empty(locked));
}

TEST(door_start, game_files_are_created_for_the_nodes_user_and_group_only) {
    temp_game_dir d;
    mode_t old = umask(0);  // the door's own mode shows unmasked
    make_game(d);
    umask(old);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(d.path)) {
        if (e.path().filename() == "ZQ64.CFG") continue;  // written by this test
        struct stat st {};
        ASSERT_EQ(stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0660u) << e.path();
        files++;
    }
    EXPECT_GE(files, 11);  // header, five tables, explored, mail, events, news, lock
}
