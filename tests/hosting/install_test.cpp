// cmake --install: the door, its manual page, a default configuration the game
// directory reads, and systemd units that start the installed door on the
// installed game, all where the prefix and DESTDIR given at install time say;
// then the README's steps on the installed tree as the game's own user.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hosting_kit.h"
#include "setup/config.h"
#include "support/temp_game.h"

namespace {

std::string build_dir() {
    std::string build = ZQ64_BIN;
    build.erase(build.rfind('/'));
    return build;
}

// Installs the build the door under test comes from: env holds the variables
// (DESTDIR, ZQ64_SETUP_USER) as a shell writes them before the command.
int install(const std::string& env, const std::string& prefix) {
    const std::string cmd = env + " cmake --install '" + build_dir() + "' --prefix '" + prefix + "' >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

// Output and exit code of a shell command, both streams.
int run(const std::string& cmd, std::string* out) {
    out->clear();
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    const int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// True when something on this machine listens on TCP port (IPv4 or IPv6).
bool port_listening(int port) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream rows(text_of(table));
        for (std::string row; std::getline(rows, row);) {
            // sl, local address:port, remote address:port, state (0A: listening)
            std::istringstream f(row);
            std::string sl, local, remote, state;
            f >> sl >> local >> remote >> state;
            if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, hex) == 0) return true;
        }
    }
    return false;
}

// True when a child of process pid is systemd: the container's PID 1.
bool systemd_child(int pid) {
    std::istringstream kids(text_of("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    for (int kid; kids >> kid;)
        if (text_of("/proc/" + std::to_string(kid) + "/comm") == "systemd\n") return true;
    return false;
}

// Stops a container started by systemd-nspawn: its first SIGTERM shuts the
// container down in order, a second one at once, and SIGKILL is the last word.
void stop_container(listener& box) {
    for (int sig : {SIGTERM, SIGTERM, SIGKILL}) {
        kill(box.pid, sig);
        for (int i = 0; i < 300; i++) {
            if (waitpid(box.pid, nullptr, WNOHANG) == box.pid) {
                box.pid = -1;  // reaped here: nothing left for the listener to stop
                return;
            }
            usleep(100 * 1000);
        }
    }
}

}  // namespace

TEST(install, puts_the_door_its_configuration_and_units_where_a_sysop_looks) {
    temp_game_dir root;
    ASSERT_EQ(install("DESTDIR='" + root.path + "' ZQ64_SETUP_USER=0", "/usr/local"), 0);
    EXPECT_EQ(access((root.path + "/usr/local/bin/zq64").c_str(), X_OK), 0);
    EXPECT_NE(text_of(root.path + "/usr/local/share/man/man6/zq64.6").find(".SH EXIT STATUS"), std::string::npos);

    // The shipped configuration is the one the door would write itself.
    temp_game_dir d;
    ASSERT_EQ(cfg_write_default(d.file("ZQ64.CFG").c_str()), 0);
    const std::string cfg = text_of(root.path + "/etc/zq64/ZQ64.CFG");
    EXPECT_EQ(cfg, text_of(d.file("ZQ64.CFG")));
    // The game directory reads it from there, inside the tree too.
    char link[200] = {};
    ASSERT_GT(readlink((root.path + "/var/lib/zq64/ZQ64.CFG").c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "../../../etc/zq64/ZQ64.CFG");
    EXPECT_EQ(text_of(root.path + "/var/lib/zq64/ZQ64.CFG"), cfg);

    const std::string units = root.path + "/usr/local/lib/systemd/system/";
    EXPECT_NE(text_of(units + "zq64.socket").find("Accept=yes\n"), std::string::npos);
    const std::string door = text_of(units + "zq64@.service");
    EXPECT_TRUE(has_line(door, "ExecStart=/usr/local/bin/zq64 -H 0 -NOLOCAL -P /var/lib/zq64")) << door;
    EXPECT_TRUE(has_line(door, "StateDirectory=zq64")) << door;
    EXPECT_TRUE(has_line(door, "ReadWritePaths=/var/lib/zq64")) << door;
    EXPECT_TRUE(has_line(text_of(units + "zq64-maint.service"), "ExecStart=/usr/local/bin/zq64 MAINT --if-due -P /var/lib/zq64"));
    EXPECT_NE(text_of(units + "zq64-maint.timer").find("OnCalendar="), std::string::npos);
    const std::string backup = text_of(units + "zq64-backup.service");
    EXPECT_TRUE(has_line(backup,
                         "ExecStart=/usr/local/libexec/zq64/zq64-backup /usr/local/bin/zq64 /var/lib/zq64 "
                         "/var/lib/zq64-backup ${ZQ64_BACKUP_KEEP}"))
        << backup;
    EXPECT_TRUE(has_line(backup, "StateDirectory=zq64 zq64-backup")) << backup;
    EXPECT_NE(text_of(units + "zq64-backup.timer").find("OnCalendar="), std::string::npos);

    // Installing again keeps the sysop's own settings.
    ASSERT_TRUE(write_file_bytes(root.path + "/etc/zq64/ZQ64.CFG", {'S', 'e', 'c', 't', 'o', 'r', 's', '=', '9'}));
    ASSERT_EQ(install("DESTDIR='" + root.path + "' ZQ64_SETUP_USER=0", "/usr/local"), 0);
    EXPECT_EQ(text_of(root.path + "/etc/zq64/ZQ64.CFG"), "Sectors=9");
}

TEST(install, every_file_follows_the_prefix_given_at_install_time_with_or_without_destdir) {
    // A prefix of its own (/opt/zq64), once inside DESTDIR and once as a plain
    // directory: every file lands under it, and the units name the paths it has
    // once in place, the game and the settings inside it too.
    temp_game_dir scratch;
    const std::string plain = scratch.path + "/opt/zq64";
    struct way {
        std::string env, prefix, tree;  // tree: where the prefix lies on this machine
    };
    for (const way& w : {way{"DESTDIR='" + scratch.path + "/root'", "/opt/zq64", scratch.path + "/root/opt/zq64"},
                         way{"", plain, plain}}) {
        SCOPED_TRACE(w.prefix);
        ASSERT_EQ(install(w.env + " ZQ64_SETUP_USER=0", w.prefix), 0);
        EXPECT_EQ(access((w.tree + "/bin/zq64").c_str(), X_OK), 0);
        EXPECT_EQ(access((w.tree + "/share/man/man6/zq64.6").c_str(), R_OK), 0);
        EXPECT_EQ(access((w.tree + "/share/doc/zq64/README.md").c_str(), R_OK), 0);
        EXPECT_EQ(access((w.tree + "/etc/zq64/ZQ64.CFG").c_str(), R_OK), 0);
        EXPECT_EQ(access((w.tree + "/var/lib/zq64/ZQ64.CFG").c_str(), R_OK), 0);
        const std::string units = w.tree + "/lib/systemd/system/";
        const std::string door = text_of(units + "zq64@.service");
        EXPECT_TRUE(has_line(door, "ExecStart=" + w.prefix + "/bin/zq64 -H 0 -NOLOCAL -P " + w.prefix + "/var/lib/zq64"))
            << door;
        // Outside /var/lib systemd makes no state directory: the install made it.
        EXPECT_EQ(door.find("StateDirectory="), std::string::npos) << door;
        EXPECT_TRUE(has_line(door, "ReadWritePaths=" + w.prefix + "/var/lib/zq64")) << door;
        EXPECT_TRUE(has_line(text_of(units + "zq64-maint.service"),
                             "ExecStart=" + w.prefix + "/bin/zq64 MAINT --if-due -P " + w.prefix + "/var/lib/zq64"));
    }
    // Nothing of either install went anywhere else.
    for (const auto& e : std::filesystem::recursive_directory_iterator(scratch.path)) {
        const std::string p = e.path().string().substr(scratch.path.size());
        EXPECT_TRUE(p.rfind("/opt/zq64", 0) == 0 || p.rfind("/root", 0) == 0 || p == "/opt") << p;
    }
}

// The README's install on a scratch root, as root: the game's user and group,
// the game directory his; the installed maintenance, a telnet caller of the
// installed door, and the nightly backup with its pruning, each run as him; and
// the units as systemd reads them.
TEST(install, the_readme_steps_work_on_the_installed_tree_as_the_games_user) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (it creates the user zq64 and runs the door as him)";
    temp_game_dir root;
    chmod(root.path.c_str(), 0755);  // the game's user must reach the tree
    ASSERT_EQ(install("DESTDIR='" + root.path + "' ZQ64_SETUP_USER=1", "/usr/local"), 0);

    const passwd* pw = getpwnam("zq64");
    ASSERT_NE(pw, nullptr);
    const group* gr = getgrnam("zq64");
    ASSERT_NE(gr, nullptr);
    const std::string game = root.path + "/var/lib/zq64";
    const std::string bin = root.path + "/usr/local/bin/zq64";
    struct stat st {};
    ASSERT_EQ(stat(game.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, pw->pw_uid);
    EXPECT_EQ(st.st_gid, gr->gr_gid);
    EXPECT_EQ(st.st_mode & 07777, 0770u);

    // The universe, made by the maintenance as the game's user.
    std::string out;
    ASSERT_EQ(run("runuser -u zq64 -- " + bin + " MAINT -P " + game, &out), 0) << out;
    EXPECT_NE(out.find("ZQ64: maintenance complete."), std::string::npos) << out;
    ASSERT_EQ(stat((game + "/zq_game.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, pw->pw_uid);
    EXPECT_EQ(st.st_mode & 0007, 0u);  // nothing for everyone else

    // A telnet caller of the installed door behind socat, started as the README does.
    {
        const int port = free_port();
        listener l({tool("runuser"), "-u", "zq64", "--", tool("socat"),
                    "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                    "EXEC:" + bin + " -H 0 -NOLOCAL -P " + game + ",nofork"});
        caller kirk;
        call(kirk, port);
        register_standalone(kirk, "Kirk", "Enterprise1");
        quit_call(kirk);
    }

    // The backup unit's helper, as its user: every run a dated copy, the newest
    // two kept, nothing else in the backup directory touched.
    const std::string backups = root.path + "/var/lib/zq64-backup";
    const std::string helper = root.path + "/usr/local/libexec/zq64/zq64-backup";
    ASSERT_TRUE(write_file_bytes(backups + "/notes.txt", {'k', 'e', 'e', 'p'}));
    std::filesystem::create_directory_symlink("/", backups + "/2000-01-01_000000_000000000");
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(run("runuser -u zq64 -- " + helper + " " + bin + " " + game + " " + backups + " 2", &out), 0) << out;
    int copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(backups)) {
        if (e.is_symlink() || !e.is_directory()) continue;
        copies++;
        EXPECT_TRUE(std::filesystem::exists(e.path() / "zq_game.dat")) << e.path();
    }
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(text_of(backups + "/notes.txt"), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(backups + "/2000-01-01_000000_000000000"));
    EXPECT_NE(run("runuser -u zq64 -- " + helper + " " + bin + " " + game + " " + backups + " none", &out), 0);

    // systemd finds nothing to object to in the units, with the installed tree as
    // the root (the programs they start are looked for there) and the system's own
    // units beside them, which every unit needs.
    std::filesystem::create_directories(root.path + "/usr/lib/systemd");
    std::filesystem::copy("/usr/lib/systemd/system", root.path + "/usr/lib/systemd/system",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    const std::string units = root.path + "/usr/local/lib/systemd/system/";
    std::string verify = "systemd-analyze verify --man=no --root='" + root.path + "'";
    for (const char* u : {"zq64.socket", "zq64@.service", "zq64-maint.service", "zq64-maint.timer",
                          "zq64-backup.service", "zq64-backup.timer"})
        verify += std::string(" '") + units + u + "'";
    // The browser gateway's unit, when the gateway was built.
    if (std::filesystem::exists(units + "zq64-web.service")) verify += " '" + units + "zq64-web.service'";
    EXPECT_EQ(run(verify, &out), 0) << out;
    EXPECT_EQ(out, "") << out;
}

// The shipped socket unit under systemd itself: the installed tree in a container
// that boots systemd as its PID 1 on this machine's own /usr (the rest in memory,
// /etc as an overlay of this one) and shares its network. One address gets as
// many doors as MaxConnectionsPerSource allows and no more (systemd closes the
// next connection before any door starts), while a caller from another address
// still gets in. Only the port differs from the unit as shipped (a drop-in).
TEST(install, the_socket_unit_lets_one_address_have_only_its_share_of_the_doors) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (it boots systemd in a container and runs the door as zq64)";
    const std::string nspawn = tool("systemd-nspawn");
    ASSERT_FALSE(nspawn.empty()) << "systemd-nspawn is missing (Debian package systemd-container)";
    temp_game_dir root;
    chmod(root.path.c_str(), 0755);
    ASSERT_EQ(install("DESTDIR='" + root.path + "' ZQ64_SETUP_USER=1", "/usr/local"), 0);
    std::string out;
    ASSERT_EQ(run("runuser -u zq64 -- " + root.path + "/usr/local/bin/zq64 MAINT -P " + root.path + "/var/lib/zq64", &out), 0)
        << out;

    const std::string units = root.path + "/usr/local/lib/systemd/system/";
    const std::string shipped = text_of(units + "zq64.socket");
    const std::string key = "\nMaxConnectionsPerSource=";
    const size_t at = shipped.find(key);
    ASSERT_NE(at, std::string::npos) << shipped;
    const int per_source = std::atoi(shipped.c_str() + at + key.size());
    ASSERT_GE(per_source, 1) << shipped;
    const int port = free_port();
    const std::string moved = "[Socket]\nListenStream=\nListenStream=" + std::to_string(port) + "\n";
    std::filesystem::create_directories(units + "zq64.socket.d");
    ASSERT_TRUE(write_file_bytes(units + "zq64.socket.d/port.conf", std::vector<unsigned char>(moved.begin(), moved.end())));

    // The container's mounts, and what systemd-nspawn keeps under /run, stay in a
    // mount namespace of their own and go with it.
    listener box({tool("unshare"), "--mount", "--", "/bin/sh", "-c",
                  "mount --make-rprivate / && mount -t tmpfs tmpfs /run && exec " + nspawn +
                      " --directory=/ --volatile=yes --overlay=/etc::/etc --bind-ro=" + root.path +
                      "/usr/local:/usr/local --bind=" + root.path + "/var/lib/zq64:/var/lib/zq64 --bind-ro=" +
                      root.path + "/etc/zq64:/etc/zq64 --boot --register=no --keep-unit --link-journal=no"
                      " --console=pipe systemd.unit=zq64.socket"},
                 true);
    ASSERT_GT(box.pid, 0);
    bool booted = false;
    for (int i = 0; i < 600 && !booted; i++) {
        if (waitpid(box.pid, nullptr, WNOHANG) == box.pid) {
            box.pid = -1;
            std::string said;
            for (std::string line; !(line = box.err_line()).empty();) said += line + "\n";
            GTEST_SKIP() << "systemd cannot be booted in a container here (systemd-nspawn ended):\n" << said;
        }
        booted = systemd_child(box.pid);
        if (!booted) usleep(100 * 1000);
    }
    if (!booted) {
        stop_container(box);
        GTEST_SKIP() << "systemd cannot be booted in a container here (no systemd under systemd-nspawn in 60 s)";
    }
    bool up = false;
    for (int i = 0; i < 600 && !(up = port_listening(port)); i++) usleep(100 * 1000);
    EXPECT_TRUE(up) << "systemd booted, but zq64.socket never listened on port " << port;

    if (up) {
        std::vector<std::unique_ptr<caller>> in;
        for (int i = 0; i < per_source; i++) {
            in.push_back(std::make_unique<caller>());
            in.back()->node = telnet_connect(port, 10000, "127.0.0.1");
            EXPECT_TRUE(see(*in.back(), "Your trader's name, or a new one: ", 20000))
                << "caller " << i + 1 << " from 127.0.0.1: " << in.back()->screen();
        }
        caller extra;
        extra.node = telnet_connect(port, 10000, "127.0.0.1");
        EXPECT_TRUE(closed_by_door(extra)) << "a connection past the limit was kept";
        caller other;
        other.node = telnet_connect(port, 10000, "127.0.0.2");
        EXPECT_TRUE(see(other, "Your trader's name, or a new one: ", 20000)) << "from 127.0.0.2: " << other.screen();
    }
    stop_container(box);
}
