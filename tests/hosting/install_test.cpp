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
#include <string>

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
