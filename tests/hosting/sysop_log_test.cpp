// The sysop's log over real telnet calls: every call, how it ended, wrong
// passwords with the caller's address, in the fixed shape fail2ban reads with the
// filter the README gives.
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting_kit.h"
#include "support/door_game.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

namespace {

std::string command_output(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Waits up to 10 s for needle to appear in the file at path (the door that
// writes it ends on its own time after a hang-up).
bool file_gets(const std::string& path, const std::string& needle) {
    for (int i = 0; i < 200; i++) {
        if (text_of(path).find(needle) != std::string::npos) return true;
        usleep(50 * 1000);
    }
    return false;
}

}  // namespace

TEST(sysop_log, names_every_call_and_each_wrong_password_with_its_address_for_fail2ban) {
    game_dir g;
    const int port = free_port();
    listener l(socat_standalone(port, g.path));
    ASSERT_NO_FATAL_FAILURE(kirk_registers_and_leaves(port));
    {
        caller guess;
        call(guess, port);
        log_in(guess, "Kirk", "wrong1");
        ASSERT_TRUE(see(guess, "Wrong password.\n")) << guess.screen();
    }  // he hangs up
    ASSERT_TRUE(file_gets(g.path + "/zq64.log", "(hang-up)")) << text_of(g.path + "/zq64.log");
    {
        caller again;
        call(again, port);
        log_in(again, "Kirk", "Enterprise1");
        ASSERT_TRUE(see(again, "[Pause]")) << again.screen();
        type(again, " ");
        door_to_prompt(again);
        quit_call(again);
    }

    const std::string log_path = g.path + "/zq64.log";
    const std::string text = text_of(log_path);
    const std::regex shape(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ZQ64 node 0: (.*)$)");
    std::vector<std::string> said;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        said.push_back(m[1]);
    }
    const std::vector<std::string> expected = {
        "registered \"Kirk\" from 127.0.0.1",
        "login \"Kirk\" from 127.0.0.1",
        "logout \"Kirk\" (quit)",
        "failed password for \"Kirk\" from 127.0.0.1",
        "left before entering the game from 127.0.0.1 (hang-up)",
        "login \"Kirk\" from 127.0.0.1",
        "logout \"Kirk\" (quit)",
    };
    EXPECT_EQ(said, expected) << text;

    // The README's filter, as shipped, finds the one wrong password and its address.
    const std::string f2b = tool("fail2ban-regex");
    ASSERT_FALSE(f2b.empty()) << "fail2ban-regex is missing (Debian package fail2ban)";
    const std::string filter = std::string(ZQ64_TEST_SUPPORT_DIR) + "/../../contrib/fail2ban/zq64.conf";
    const std::string out = command_output(f2b + " --print-all-matched '" + log_path + "' '" + filter + "' 2>&1");
    EXPECT_NE(out.find("Lines: 7 lines, 0 ignored, 1 matched, 6 missed"), std::string::npos) << out;
    EXPECT_NE(out.find("failed password for \"Kirk\" from 127.0.0.1"), std::string::npos) << out;
    const std::string readme = text_of(std::string(ZQ64_TEST_SUPPORT_DIR) + "/../../README.md");
    EXPECT_NE(readme.find(text_of(filter)), std::string::npos) << "README and contrib/fail2ban/zq64.conf differ";
}

TEST(standalone, a_call_without_a_bbs_gets_the_time_limit_the_sysop_set) {
    game_dir g(10, "StandaloneMinutes = 5\r\n");
    const int port = free_port();
    listener l(socat_standalone(port, g.path));
    caller c;
    call(c, port);
    register_standalone(c, "Kirk", "Enterprise1");
    // The prompt counts down from five minutes, not the sixty of a call without a setting.
    const std::string seen = strip_ansi(c.node.out);
    EXPECT_TRUE(seen.find("[TL=00:05:00]") != std::string::npos || seen.find("[TL=00:04:5") != std::string::npos)
        << seen;
    quit_call(c);
}
