// Live messages between three nodes running the real door on one game: arrivals
// shown over a half-typed line, nobody hearing himself, silence, the radio, a
// burst of events, who's online and hails that turn into mail.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "support/session_driver.h"
#include "term/term.h"

namespace {

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A game of 100 sectors with no non-player traders (an arrival meets nobody) and
// four traders registered: Alpha, Bravo and Charlie, who will play, and Delta.
struct live_game {
    std::string path;

    live_game() {
        char tmpl[] = "/tmp/zq64-live-XXXXXX";
        if (!mkdtemp(tmpl)) {
            ADD_FAILURE() << "mkdtemp";
            return;
        }
        path = tmpl;
        FILE* f = fopen((path + "/ZQ64.CFG").c_str(), "wb");
        fputs("Sectors = 100\r\nMaxPlayers = 10\r\nFerrengi = 0\r\nAliens = 0\r\n", f);
        fclose(f);
        std::string out, err;
        if (run_zq64({"DATA=" + path, "MAINT"}, &out, &err) != 0) ADD_FAILURE() << err;
        open();
        db_lock();
        const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta"};
        for (int i = 0; i < 4; i++) {
            player_rec& p = db.players[i];
            p = player_rec{};
            p.in_use = 1;
            str_ncpy(p.alias, names[i], sizeof p.alias);
            str_ncpy(p.bbs_name, (std::string(names[i]) + " Caller").c_str(), sizeof p.bbs_name);
            str_ncpy(p.ship_name, "Comet", sizeof p.ship_name);
            p.ship_type = 1;
            p.holds = 20;
            p.fighters = 20;
            p.sector = 1;
            p.prev_sector = 1;
            p.turns = 250;
            p.turns_day = plat_today();
            p.fedcomm_on = 1;
            p.hails_on = 1;
            p.page_on_msg = 1;
            p.radio_channel = i < 2 ? 7 : 0;  // Alpha and Bravo listen on channel 7
            p.last_login = plat_now();
            db_dirty_pl(i);
        }
        db_unlock();
        adjacent = db.sectors[1].warps[0];
        db_close();
    }
    ~live_game() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    void open() const { ASSERT_EQ(db_open(path.c_str()), 0); }

    int32_t adjacent = 0;  // a sector one warp from Sol
};

// One caller on one node: the door and how far his screen has been read.
struct live_node {
    zq_node node;
    size_t seen = 0;

    ~live_node() {
        if (node.pid > 0) {
            node_hangup(node);
            node_wait_exit(node, 5000);
        }
    }
    std::string screen() const {
        std::string all = strip_ansi(node.out);
        return seen < all.size() ? all.substr(seen) : std::string();
    }
    // Waits until text shows after what was read and moves past it.
    bool see(std::string_view text, int timeout_ms = 8000) {
        int64_t end = now_ms() + timeout_ms;
        for (;;) {
            std::string all = strip_ansi(node.out);
            size_t at = all.find(text, seen);
            if (at != std::string::npos) {
                seen = at + text.size();
                return true;
            }
            if (now_ms() >= end || node.fd < 0) return false;
            node_drain(node, 10);
        }
    }
    // What arrives within ms, without moving past it.
    std::string settle(int ms) {
        node_drain(node, ms);
        return screen();
    }
    void type(std::string_view keys) { node_send(node, keys); }
};

// Starts the trader's caller and brings him through the welcome screens to the
// command prompt.
void enter(live_node& c, const live_game& g, const std::string& alias, int node) {
    std::string drop = g.path + "/node" + std::to_string(node);
    std::filesystem::create_directories(drop);
    write_door32(drop, 0, alias + " Caller", alias, node, 60);
    c.node = node_start({"-D", drop + "/DOOR32.SYS", "DATA=" + g.path, "-NOLOCAL"});
    ASSERT_TRUE(c.see("turns left today.")) << c.screen();
    ASSERT_TRUE(c.see("[Pause]")) << c.screen();
    c.type(" ");
    ASSERT_TRUE(c.see("(?=Help)? ")) << c.screen();
}

struct three_traders : ::testing::Test {
    live_game game;
    live_node alpha, bravo, charlie;

    void SetUp() override {
        ASSERT_NE(game.adjacent, 0);
        enter(alpha, game, "Alpha", 1);
        enter(bravo, game, "Bravo", 2);
        enter(charlie, game, "Charlie", 3);
        // The entries of the later callers reach the earlier ones: wait for them so
        // that what each test looks for comes after them.
        ASSERT_TRUE(alpha.see("Charlie has entered the game.")) << alpha.screen();
        ASSERT_TRUE(bravo.see("Charlie has entered the game.")) << bravo.screen();
    }

    // Posts events from outside any node, as another program on the game would.
    void post(int32_t kind, int32_t target, const std::vector<std::string>& texts) {
        game.open();
        db_lock();
        for (const std::string& t : texts) evt_post(kind, target, 0, "%s", t.c_str());
        db_unlock();
        db_close();
    }
};

TEST_F(three_traders, an_arrival_shows_within_a_second_over_a_half_typed_line_and_never_to_the_mover) {
    alpha.type("12");
    ASSERT_TRUE(alpha.see("(?=Help)? 12")) << alpha.screen();

    bravo.type(std::to_string(game.adjacent) + "\r");
    ASSERT_TRUE(alpha.see("Bravo warps out of the sector.")) << alpha.screen();
    ASSERT_TRUE(bravo.see("[" + std::to_string(game.adjacent) + "] (?=Help)? ")) << bravo.screen();

    const int64_t sent = now_ms();
    bravo.type("1\r");
    ASSERT_TRUE(alpha.see("Bravo warps into the sector", 3000)) << alpha.screen();
    const int64_t latency = now_ms() - sent;
    RecordProperty("arrival_latency_ms", static_cast<int>(latency));
    EXPECT_LT(latency, 1500) << "the idle poll runs once a second";

    // The notice ends its own line and rings the bell Alpha asked for; the prompt
    // and the two digits come back below it.
    ASSERT_TRUE(alpha.see("\n")) << alpha.screen();
    std::string redrawn = alpha.settle(200);
    EXPECT_EQ(redrawn.rfind("\aCommand [TL=", 0), 0u) << redrawn;
    EXPECT_NE(redrawn.find("(?=Help)? 12"), std::string::npos) << redrawn;
    // The typed digits are still being read: erasing them returns to the prompt.
    alpha.type("\b\b");
    ASSERT_TRUE(alpha.see("(?=Help)? 12")) << alpha.screen();
    ASSERT_TRUE(alpha.see("(?=Help)? ")) << alpha.screen();

    EXPECT_TRUE(charlie.see("Bravo warps into the sector")) << charlie.screen();
    ASSERT_TRUE(bravo.see("[1] (?=Help)? ")) << bravo.screen();
    std::string own = bravo.settle(1500);
    EXPECT_EQ(strip_ansi(bravo.node.out).find("Bravo warps"), std::string::npos) << own;
    EXPECT_EQ(strip_ansi(bravo.node.out).find("Bravo has entered the game."), std::string::npos);
}

TEST_F(three_traders, nobody_hears_himself_and_silence_lets_only_personal_alerts_through) {
    charlie.type("|");
    ASSERT_TRUE(charlie.see("All messages are now silenced.")) << charlie.screen();
    ASSERT_TRUE(charlie.see("(?=Help)? ")) << charlie.screen();

    alpha.type("`");
    ASSERT_TRUE(alpha.see("Federation comm-link - type your message; a blank line ends it.")) << alpha.screen();
    alpha.type("Hello traders\r\r");
    ASSERT_TRUE(alpha.see("Transmission ended.")) << alpha.screen();
    ASSERT_TRUE(bravo.see("Incoming transmission from Alpha on the Federation comm-link:\nHello traders\n"))
        << bravo.screen();

    alpha.type("'");
    ASSERT_TRUE(alpha.see("Sub-space radio channel 7 - type your message; a blank line ends it.")) << alpha.screen();
    alpha.type("radio check\r\r");
    ASSERT_TRUE(bravo.see("Sub-space radio, channel 7, from Alpha:\nradio check\n")) << bravo.screen();

    alpha.type("=");
    ASSERT_TRUE(alpha.see("Hail which trader? ")) << alpha.screen();
    alpha.type("char\r");
    ASSERT_TRUE(alpha.see("Hailing frequency open to Charlie - type your message; a blank line ends it."))
        << alpha.screen();
    alpha.type("Are you there?\r\r");
    ASSERT_TRUE(alpha.see("Transmission ended.")) << alpha.screen();

    post(evt_personal, 3, {"Your fighters in sector 42 are under attack!"});
    ASSERT_TRUE(charlie.see("Your fighters in sector 42 are under attack!")) << charlie.screen();

    charlie.type("'");
    ASSERT_TRUE(charlie.see("Your sub-space radio is switched off (Computer > Personal Settings).")) << charlie.screen();
    charlie.type("|");
    ASSERT_TRUE(charlie.see("All messages are now enabled.")) << charlie.screen();
    std::string after = charlie.settle(1500);
    std::string all = strip_ansi(charlie.node.out);
    for (const char* unseen : {"Hello traders", "radio check", "hailing you", "Are you there?"})
        EXPECT_EQ(all.find(unseen), std::string::npos) << unseen << "\n" << after;

    // The sender heard none of his own words come back.
    alpha.settle(1500);
    std::string own = strip_ansi(alpha.node.out);
    EXPECT_EQ(own.find("Incoming transmission"), std::string::npos) << own;
    EXPECT_EQ(own.find("Sub-space radio, channel"), std::string::npos) << own;
    EXPECT_EQ(own.find("Alpha has entered the game."), std::string::npos) << own;
}

TEST_F(three_traders, forty_waiting_events_show_in_one_poll_in_order) {
    std::vector<std::string> texts;
    for (int i = 1; i <= 40; i++) texts.push_back("Bulletin " + std::to_string(i) + " of 40.");
    post(evt_global, 0, texts);
    ASSERT_TRUE(alpha.see("Bulletin 1 of 40.")) << alpha.screen();
    const int64_t first = now_ms();
    for (int i = 2; i <= 40; i++)
        ASSERT_TRUE(alpha.see("Bulletin " + std::to_string(i) + " of 40.", 3000)) << i << alpha.screen();
    // Batches of 16 fetched one after another in the same poll, not one a second.
    EXPECT_LT(now_ms() - first, 700);
}

TEST_F(three_traders, whos_online_lists_the_players_and_a_hail_to_an_absent_trader_becomes_one_mail) {
    alpha.type("#");
    ASSERT_TRUE(alpha.see("Who's Playing\n")) << alpha.screen();
    ASSERT_TRUE(alpha.see("Alpha (you)\n")) << alpha.screen();
    ASSERT_TRUE(alpha.see("Bravo\n")) << alpha.screen();
    ASSERT_TRUE(alpha.see("Charlie\n")) << alpha.screen();
    ASSERT_TRUE(alpha.see("(?=Help)? ")) << alpha.screen();
    EXPECT_EQ(alpha.screen().find("Delta"), std::string::npos);

    alpha.type("/");
    ASSERT_TRUE(alpha.see(" Sect 1 Turns 250 Creds 0 Figs 20 Shlds 0 Hlds 20 (Ore 0 Org 0 Equ 0 Col 0)\n"))
        << alpha.screen();
    ASSERT_TRUE(alpha.see(" Exp 0 Align 0 Ship Merchant Cruiser Mines 0/0 Gtorp 0 Corp 0\n")) << alpha.screen();

    for (const char* nobody : {"alpha", "Zed"}) {
        alpha.type("=");
        ASSERT_TRUE(alpha.see("Hail which trader? ")) << alpha.screen();
        alpha.type(std::string(nobody) + "\r");
        ASSERT_TRUE(alpha.see("No such trader.")) << nobody << alpha.screen();
    }

    alpha.type("=");
    ASSERT_TRUE(alpha.see("Hail which trader? ")) << alpha.screen();
    alpha.type("del\r");
    ASSERT_TRUE(alpha.see("Delta is not in the game; your message goes to the Galactic M.A.I.L. service.\n"))
        << alpha.screen();
    ASSERT_TRUE(alpha.see("Message: ")) << alpha.screen();
    alpha.type(std::string(160, 'm') + "\r");
    ASSERT_TRUE(alpha.see("(?=Help)? ")) << alpha.screen();

    game.open();
    mail_rec box[4];
    ASSERT_EQ(mail_read_all(3, box, 4), 1);
    EXPECT_STREQ(box[0].from, "Alpha");
    EXPECT_EQ(box[0].from_system, 0);
    EXPECT_EQ(std::string(box[0].text), std::string(150, 'm'));
    db_close();
}

}  // namespace
