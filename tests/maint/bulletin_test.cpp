// Score bulletins: what the nightly maintenance and `zq64 SCORES` leave for a BBS
// to show and a web server to serve, read back as a BBS, a parser and a browser
// would read them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "db/db.h"
#include "support/door_game.h"
#include "support/game_records.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

namespace {

// A hostile alias as long as the field holds (tags, quotes, an escape sequence, a
// pipe colour code, a bell and an 8-bit CSI).
constexpr char hostile_alias[24] = {'<', 'b', '>', 'x', '<', '/', 'b', '>', '&', '"', '\'', '\x1b',
                                    '[', '2', 'J', '|', '1', '2', 'R', 'e', 'd', '\x07', '\x9b', '\0'};
// What every bulletin shows of it, and of the corporation's name below.
constexpr const char* hostile_shown = "<b>x</b>&\"'[2JRed";
constexpr const char* hostile_corp = "\x1b[5m|04Blink</td>";
constexpr const char* hostile_corp_shown = "[5mBlink</td>";

// Four traders, two of them tied, in two corporations and one empty one.
void lay_scores(const door_game& g) {
    g.edit([] {
        player_rec& ann = door_ready_trader(0, "Ann", 1);
        ann.experience = 5000;
        ann.corp = 1;
        ann.ship_type = 3;
        player_rec& bob = door_ready_trader(1, "Bob", 1);
        bob.experience = 200;
        bob.corp = 2;
        player_rec& cy = door_ready_trader(2, "Cy", 1);
        cy.experience = 5000;
        cy.corp = 1;
        player_rec& bad = door_ready_trader(3, "x", 1);
        std::memcpy(bad.alias, hostile_alias, sizeof bad.alias);
        bad.experience = 70;
        fresh_corp(1, "Ann & Co <Ltd>").ceo = 1;
        fresh_corp(2, hostile_corp).ceo = 4;
        fresh_corp(3, "Nobody Inc");
        mark_all_dirty();
    });
}

void append_cfg(const game_dir& g, const std::string& lines) {
    std::string cfg = text_of(g.path + "/ZQ64.CFG") + lines;
    ASSERT_TRUE(write_file_bytes(g.path + "/ZQ64.CFG", std::vector<unsigned char>(cfg.begin(), cfg.end())));
}

// The command's exit code and what it wrote on both streams, nothing kept.
int run_quiet(const std::string& cmd) {
    return std::system((cmd + " >/dev/null 2>&1").c_str());
}

std::string output_of(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

bool have(const char* tool) { return run_quiet(std::string("command -v ") + tool) == 0; }

class BulletinTest : public ::testing::Test {
protected:
    door_game g;
    temp_game_dir out;

    void SetUp() override {
        lay_scores(g);
        append_cfg(g, "BBSName = Starport <BBS>\r\nSysopName = Jo \x1b[31mSysop\r\nBulletinDir = " + out.path +
                          "\r\n");
    }
};

TEST_F(BulletinTest, nightly_maintenance_writes_both_rankings_in_ansi_ascii_and_html) {
    g.maintenance();
    const std::string asc = text_of(out.file("scores.asc"));
    const std::string ans = text_of(out.file("scores.ans"));
    const std::string html = text_of(out.file("scores.html"));

    // Experience highest first, index order among equals; the corporations by
    // their members' experience, the empty one last, its missing C.E.O. a "?".
    EXPECT_EQ(asc.rfind("ZQ64 scores - Starport <BBS>\r\nSysop: Jo [31mSysop   Day 2 of the game   ", 0), 0u) << asc;
    const std::string body =
        "Trader rankings\r\n"
        " Rank Experience   Trader                   Corp  Ship\r\n"
        "    1 5,000        Ann                         1  Missile Frigate\r\n"
        "    2 5,000        Cy                          1  Merchant Cruiser\r\n"
        "    3 200          Bob                         2  Merchant Cruiser\r\n"
        "    4 70           " + std::string(hostile_shown) + "           0  Merchant Cruiser\r\n"
        "\r\n"
        "Corporation rankings\r\n"
        " Rank Num Corporation                 C.E.O.                 Mbr     Experience\r\n"
        "    1   1 Ann & Co <Ltd>              Ann                      2         10,000\r\n"
        "    2   2 " + std::string(hostile_corp_shown) + "               " + hostile_shown + "        1            200\r\n"
        "    3   3 Nobody Inc                  ?                        0              0\r\n";
    EXPECT_NE(asc.find(body), std::string::npos) << asc;
    for (size_t i = 0; i < asc.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(asc[i]);
        ASSERT_TRUE((c >= 32 && c < 127) || c == '\r' || c == '\n') << "byte " << int(c) << " at " << i;
    }
    EXPECT_EQ(asc.find("|0"), std::string::npos);
    EXPECT_EQ(asc.find("|1"), std::string::npos);

    // The ANSI file is the same text in colour: every escape is one of its own
    // colour or screen sequences, and nothing else in it is a control byte.
    EXPECT_EQ(strip_ansi(ans), strip_ansi(asc));
    for (size_t i = 0; i < ans.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(ans[i]);
        if (c == 0x1b) {
            size_t j = i + 1;
            ASSERT_EQ(ans[j], '[') << i;
            for (j++; j < ans.size() && (std::isdigit(static_cast<unsigned char>(ans[j])) || ans[j] == ';'); j++) {
            }
            ASSERT_TRUE(j < ans.size() && std::strchr("mJH", ans[j])) << "sequence at " << i;
            i = j;
            continue;
        }
        ASSERT_TRUE((c >= 32 && c < 127) || c == '\r' || c == '\n') << "byte " << int(c) << " at " << i;
    }
    EXPECT_NE(ans.find("\x1b[0;1;36mAnn"), std::string::npos);

    // The page: every name escaped, no markup of a trader's own making.
    EXPECT_NE(html.find("<td class=\"who\">&lt;b&gt;x&lt;/b&gt;&amp;&quot;&#39;[2JRed</td>"), std::string::npos)
        << html;
    EXPECT_NE(html.find("<td class=\"who\">[5mBlink&lt;/td&gt;</td>"), std::string::npos);
    EXPECT_NE(html.find("<title>ZQ64 scores - Starport &lt;BBS&gt;</title>"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("<meta name=\"viewport\""), std::string::npos);
    for (const char c : html) ASSERT_TRUE(static_cast<unsigned char>(c) >= 32 || c == '\n') << int(c);

    // Written whole: no temporary file stays behind.
    for (const auto& e : std::filesystem::directory_iterator(out.path))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(BulletinTest, the_page_is_well_formed_and_a_browser_draws_its_tables) {
    std::string o, e;
    ASSERT_EQ(run_zq64({"SCORES", "-P", g.path}, &o, &e), 0) << e;
    const std::string page = out.file("scores.html");
    if (!have("xmllint") || !have("chromium"))
        GTEST_SKIP() << "xmllint (libxml2-utils) and chromium are needed: bash scripts/dev test installs them";

    // Both the XML and the HTML parser take it without one complaint.
    EXPECT_EQ(output_of("xmllint --noout '" + page + "'"), "");
    EXPECT_EQ(output_of("xmllint --html --noout '" + page + "'"), "");

    // The same page without its tables, to tell the tables' ink from the headings'.
    std::string bare = text_of(page);
    for (size_t a; (a = bare.find("<div class=\"box\">")) != std::string::npos;)
        bare.erase(a, bare.find("</div>", a) + 6 - a);
    const std::string bare_page = out.file("bare.html");
    ASSERT_TRUE(write_file_bytes(bare_page, std::vector<unsigned char>(bare.begin(), bare.end())));

    const std::string ink_script = std::string(ZQ64_TEST_SUPPORT_DIR) + "/png_ink.py";
    // Pixels the browser drew on the page's background, at a phone's and a desk's width.
    auto ink = [&](const std::string& html, const char* size) {
        temp_game_dir profile;
        const std::string png = profile.file("shot.png");
        const std::string cmd = "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic "
                                "--no-first-run --disable-background-networking --disable-component-update "
                                "--disable-sync --user-data-dir='" + profile.file("p") + "' --screenshot='" + png +
                                "' --window-size=" + size + " 'file://" + html + "'";
        EXPECT_EQ(run_quiet(cmd), 0) << cmd;
        return std::atol(output_of("python3 '" + ink_script + "' '" + png + "'").c_str());
    };
    for (const char* size : {"390,844", "800,600"}) {
        SCOPED_TRACE(size);
        const long with_tables = ink(page, size);
        const long without = ink(bare_page, size);
        EXPECT_GT(without, 1000);  // the headings are drawn
        EXPECT_GT(with_tables, without * 2);
    }
}

TEST(bulletins, are_written_only_where_asked) {
    door_game g;
    temp_game_dir out;
    // No BulletinDir: the nightly pass writes none, and SCORES needs a directory.
    g.maintenance();
    EXPECT_TRUE(std::filesystem::is_empty(out.path));
    std::string o, e;
    EXPECT_EQ(run_zq64({"SCORES", "-P", g.path}, &o, &e), 1);
    EXPECT_NE(e.find("BulletinDir"), std::string::npos) << e;
    // A directory named on the command line; an empty game still gets its bulletins.
    EXPECT_EQ(run_zq64({"SCORES", "-P", g.path, out.path}, &o, &e), 0) << e;
    EXPECT_NE(text_of(out.file("scores.asc")).find(" No traders yet.\r\n"), std::string::npos);
    // No game at all: nothing is created, exit 2; a directory that is not there: 5.
    temp_game_dir empty;
    EXPECT_EQ(run_zq64({"SCORES", "-P", empty.path, out.path}, &o, &e), 2);
    EXPECT_FALSE(std::filesystem::exists(empty.file("zq_game.dat")));
    EXPECT_EQ(run_zq64({"SCORES", "-P", g.path, out.file("missing")}, &o, &e), 5);
    EXPECT_NE(e.find("missing"), std::string::npos) << e;
}

}  // namespace
