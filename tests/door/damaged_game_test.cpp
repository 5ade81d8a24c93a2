// A game directory with files missing, cut short, grown or replaced by
// directories is refused by every way into it (a caller over a socket, a caller
// without a BBS, the nightly maintenance, the check and the backup): exit code 2,
// every wrong file named with what the sysop can do, and not one byte of the
// directory changed. Only a directory without a single game file gets a universe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/session_driver.h"
#include "support/temp_game.h"

namespace fs = std::filesystem;

namespace {

void spit(const std::string& path, const std::string& text) {
    write_file_bytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// Every entry of the directory: a file's bytes, or a mark for anything else.
std::map<std::string, std::vector<unsigned char>> snapshot(const std::string& dir) {
    std::map<std::string, std::vector<unsigned char>> all;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file())
            all[name] = read_file_bytes(e.path().string());
        else
            all[name] = {'<', 'd', 'i', 'r', '>'};
    }
    return all;
}

// The door with the caller's socket as descriptor 5 (named by -H 5 after args) or
// as standard input; returns the exit code, and standard error in err.
// What the caller saw goes to *caller.
int run_with_socket(const std::vector<std::string>& args, bool on_stdin, std::string* err, std::string* caller) {
    signal(SIGPIPE, SIG_IGN);
    int sv[2], pe[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || pipe(pe) != 0) return -1;
    std::vector<std::string> full{ZQ64_BIN};
    full.insert(full.end(), args.begin(), args.end());
    if (!on_stdin) full.insert(full.end(), {"-H", "5"});
    std::vector<char*> argv;
    for (auto& s : full) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(on_stdin ? sv[1] : devnull, 0);
        dup2(devnull, 1);
        dup2(pe[1], 2);
        if (!on_stdin) dup2(sv[1], 5);
        for (int fd = 6; fd < 1024; fd++) close(fd);
        if (sv[1] != 5) close(sv[1]);
        close(sv[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(sv[1]);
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
    caller->clear();
    char got[4096];
    for (ssize_t r; (r = recv(sv[0], got, sizeof got, MSG_DONTWAIT)) > 0;) caller->append(got, static_cast<size_t>(r));
    close(sv[0]);
    if (err) *err = e;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A game made by the door's own maintenance run, copied for each case.
struct template_game {
    temp_game_dir dir;
    template_game() {
        spit(dir.file("ZQ64.CFG"), "Sectors = 100\r\nMaxPlayers = 10\r\n");
        std::string out, err;
        EXPECT_EQ(run_zq64({"MAINT", "-P", dir.path}, &out, &err), 0) << err;
    }
};

void copy_game(const std::string& from, const std::string& to) {
    for (const auto& e : fs::directory_iterator(from)) fs::copy(e.path(), to + "/" + e.path().filename().string());
}

void make_dir_of(const std::string& path) {
    fs::remove(path);
    fs::create_directory(path);
}

struct damage {
    const char* what;
    std::function<void(const temp_game_dir&)> apply;
    std::vector<std::string> faults;  // lines expected after "ZQ64: "
};

}  // namespace

TEST(damaged_game, is_refused_by_every_entry_point_and_left_byte_for_byte) {
    template_game tpl;
    const damage cases[] = {
        {"a table missing", [](const temp_game_dir& d) { fs::remove(d.file("zq_sect.dat")); },
         {"zq_sect.dat: missing"}},
        {"the trader table cut to nothing", [](const temp_game_dir& d) { fs::resize_file(d.file("zq_plyr.dat"), 0); },
         {"zq_plyr.dat: 0 bytes, not the 4000 the header says"}},
        {"the planet table grown", [](const temp_game_dir& d) { fs::resize_file(d.file("zq_plnt.dat"), 51201); },
         {"zq_plnt.dat: 51201 bytes, not the 51200 the header says"}},
        {"the header missing", [](const temp_game_dir& d) { fs::remove(d.file("zq_game.dat")); },
         {"zq_game.dat: missing"}},
        {"the journal a directory", [](const temp_game_dir& d) { make_dir_of(d.file("zq_jrnl.dat")); },
         {"zq_jrnl.dat: not a plain file (a directory?)"}},
        {"the daily log a directory", [](const temp_game_dir& d) { make_dir_of(d.file("zq_news.txt")); },
         {"zq_news.txt: not a plain file (a directory?)"}},
        {"an event slot cut short", [](const temp_game_dir& d) { spit(d.file("zq_evnt.dat"), std::string(100, 'e')); },
         {"zq_evnt.dat: 100 bytes: a slot cut short"}},
        {"the mail file missing", [](const temp_game_dir& d) { fs::remove(d.file("zq_mail.dat")); },
         {"zq_mail.dat: missing"}},
        {"one game file of several",
         [](const temp_game_dir& d) {
             for (const auto& e : fs::directory_iterator(d.path))
                 if (e.path().filename() != "zq_plyr.dat" && e.path().filename() != "ZQ64.CFG") fs::remove(e.path());
         },
         {"zq_game.dat: missing", "zq_sect.dat: missing", "zq_plnt.dat: missing", "zq_corp.dat: missing",
          "zq_npc.dat: missing", "zq_expl.dat: missing", "zq_mail.dat: missing", "zq_evnt.dat: missing"}},
    };
    temp_game_dir elsewhere;  // drop files and backup destinations, outside the game
    write_door32(elsewhere.path, 5, "Jane Caller", "Jane", 1, 60);
    const std::string dest = elsewhere.file("backup");
    struct entry {
        const char* name;
        bool caller_on_line;  // the door was handed a caller's connection
        std::function<int(const std::string& dir, std::string* said, std::string* caller)> run;
    } entries[] = {
        {"door over a socket", true,
         [&](const std::string& dir, std::string* said, std::string* caller) {
             return run_with_socket({"-NOLOCAL", "-P", dir, "-D", elsewhere.file("DOOR32.SYS")}, false, said, caller);
         }},
        {"-H 0", true, [](const std::string& dir, std::string* said, std::string* caller) {
             return run_with_socket({"-H", "0", "-NOLOCAL", "-P", dir}, true, said, caller);
         }},
        {"MAINT", false, [](const std::string& dir, std::string* said, std::string*) {
             std::string out;
             int rc = run_zq64({"MAINT", "-P", dir}, &out, said);
             *said = out + *said;
             return rc;
         }},
        {"CHECK", false, [](const std::string& dir, std::string* said, std::string*) {
             std::string err;
             int rc = run_zq64({"CHECK", "-P", dir}, said, &err);
             *said += err;
             return rc;
         }},
        {"BACKUP", false, [&](const std::string& dir, std::string* said, std::string*) {
             std::string out;
             int rc = run_zq64({"BACKUP", "-P", dir, dest}, &out, said);
             *said = out + *said;
             return rc;
         }},
    };
    for (const damage& c : cases) {
        for (const entry& e : entries) {
            SCOPED_TRACE(std::string(c.what) + " / " + e.name);
            temp_game_dir d;
            copy_game(tpl.dir.path, d.path);
            c.apply(d);
            const auto before = snapshot(d.path);
            std::string said, caller;
            EXPECT_EQ(e.run(d.path, &said, &caller), 2) << said;
            // A caller is told the call ends; the reasons are the sysop's alone.
            if (e.caller_on_line) {
                EXPECT_EQ(caller, "\r\nThe game is not available right now.  Please call again later.\r\n");
            }
            std::string want = "ZQ64: cannot open the game data in " + d.path + "\n";
            for (const std::string& f : c.faults) want += "ZQ64: " + f + "\n";
            want += "ZQ64: nothing in " + d.path +
                    " was changed. Restore every game file (zq_*.dat, zq_news.txt) from a backup, or remove all of "
                    "them to start a new game.\n";
            EXPECT_NE(said.find(want), std::string::npos) << said;
            EXPECT_EQ(said.find("Cosmogen"), std::string::npos) << said;
            EXPECT_TRUE(snapshot(d.path) == before) << "the game directory changed";
            EXPECT_FALSE(fs::exists(dest)) << "a backup was begun";
        }
    }
}
