// cmake --install: the door, a default configuration the game directory reads,
// and systemd units that start the installed door on the installed game.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "setup/config.h"
#include "support/temp_game.h"

namespace {

std::string text_of(const std::string& path) {
    std::vector<unsigned char> b = read_file_bytes(path);
    return std::string(b.begin(), b.end());
}

// Installs the build the door under test comes from into root (as DESTDIR).
int install_into(const std::string& root) {
    std::string build = ZQ64_BIN;
    build.erase(build.rfind('/'));
    const std::string cmd =
        "DESTDIR='" + root + "' cmake --install '" + build + "' --prefix /usr/local >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

}  // namespace

TEST(install, puts_the_door_its_configuration_and_units_where_a_sysop_looks) {
    temp_game_dir root;
    ASSERT_EQ(install_into(root.path), 0);
    EXPECT_EQ(access((root.path + "/usr/local/bin/zq64").c_str(), X_OK), 0);

    // The shipped configuration is the one the door would write itself.
    temp_game_dir d;
    ASSERT_EQ(cfg_write_default(d.file("ZQ64.CFG").c_str()), 0);
    const std::string cfg = text_of(root.path + "/etc/zq64/ZQ64.CFG");
    EXPECT_EQ(cfg, text_of(d.file("ZQ64.CFG")));
    // The game directory reads it from there.
    char link[200] = {};
    ASSERT_GT(readlink((root.path + "/var/lib/zq64/ZQ64.CFG").c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "/etc/zq64/ZQ64.CFG");

    const std::string units = root.path + "/usr/local/lib/systemd/system/";
    EXPECT_NE(text_of(units + "zq64.socket").find("Accept=yes\n"), std::string::npos);
    EXPECT_NE(text_of(units + "zq64@.service").find("ExecStart=/usr/local/bin/zq64 -H 0 -NOLOCAL -P /var/lib/zq64\n"),
              std::string::npos);
    EXPECT_NE(text_of(units + "zq64-maint.service").find("ExecStart=/usr/local/bin/zq64 MAINT --if-due -P /var/lib/zq64\n"),
              std::string::npos);
    EXPECT_NE(text_of(units + "zq64-maint.timer").find("OnCalendar="), std::string::npos);

    // Installing again keeps the sysop's own settings.
    ASSERT_TRUE(write_file_bytes(root.path + "/etc/zq64/ZQ64.CFG", {'S', 'e', 'c', 't', 'o', 'r', 's', '=', '9'}));
    ASSERT_EQ(install_into(root.path), 0);
    EXPECT_EQ(text_of(root.path + "/etc/zq64/ZQ64.CFG"), "Sectors=9");
}
