// The sysop's log: text a caller chose can never make a line of its own or pass
// for the door's words, and the file gets exactly the lines asked for.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "setup/setup.h"
#include "setup/sysop_log.h"
#include "support/temp_game.h"

TEST(sysop_log, a_typed_name_stays_inside_its_quotes_on_one_line) {
    const struct {
        const char* typed;
        const char* logged;
    } cases[] = {
        {"Kirk", "\"Kirk\""},
        {"Ki\"rk", "\"Ki'rk\""},                                                // a quote cannot close it early
        {"a\r\n2026-01-01 00:00:00 ZQ64", "\"a2026-01-01 00:00:00 ZQ64\""},  // no line of its own
        {"|12Red|07 \x1b[2J", "\"Red [2J\""},                                   // colour codes, escapes dropped
    };
    for (const auto& c : cases) EXPECT_EQ(slog_name(c.typed), c.logged) << c.typed;
}

TEST(sysop_log, lines_go_to_the_file_only_once_asked_and_each_stays_one_line) {
    temp_game_dir dir;
    sess.node = 7;
    slog_to("");
    slog("before the game directory is known");
    slog_to(dir.path.c_str());
    slog("one %s", "line\nwith a break");
    slog_file_only("file only");
    slog_to("");
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ZQ64 node 7: one line with a break\n)"
                           R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ZQ64 node 7: file only\n)");
    const std::string text = text_of(dir.file("zq64.log"));
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    sess.node = 0;
}
