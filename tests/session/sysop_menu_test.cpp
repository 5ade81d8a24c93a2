// The sysop menu in this process on a small game: who may open it, the trader
// list, edits held to their ranges, an edit that leaves alone what another node
// changed meanwhile, and deletion.
#include <gtest/gtest.h>

#include <string>

#include "db/db.h"
#include "rules/kit.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "setup/config.h"
#include "support/game_records.h"
#include "support/temp_game.h"
#include "term/term_fixture.h"

namespace {

const std::string menu =
    "\nSysop Menu\n"
    "<L> List all players   <E> Edit a player   <M> Run maintenance now\n"
    "<B> Broadcast          <D> Delete a player <Q> Quit\n"
    "Sysop command? ";

class SysopMenu : public TermTest {
protected:
    temp_game_dir dir;
    session_rec saved_sess = sess;
    config_rec saved_cfg = cfg;

    void SetUp() override {
        TermTest::SetUp();
        ASSERT_EQ(make_small_game(dir.path), 0);
        tcfg.ansi = 0;
        add(0, "Sysop", "Sam Operator");
        add(1, "Bravo", "Bravo Caller");
        add(2, "Brandy", "Brandy Of The Long Real Name");
        db.players[0].online = 1;
        db.players[0].heartbeat = plat_now();
        ASSERT_EQ(db_write_all(), 0);
        me = 0;
        sess.local_mode = 0;
        sess.standalone = 0;
        sess.security = 255;
        cfg.sysop_level = 255;
    }
    void TearDown() override {
        db_close();
        me = -1;
        sess = saved_sess;
        cfg = saved_cfg;
        TermTest::TearDown();
    }
    static void add(int idx, const char* alias, const char* bbs_name) {
        player_rec& p = fresh_trader(idx, alias);
        str_ncpy(p.bbs_name, bbs_name, sizeof p.bbs_name);
        p.sector = 3;
        p.credits = 1000;
        p.turns = 250;
        p.holds = 30;
    }
    // What the caller got since the last call, CR LF as "\n".
    std::string text() {
        std::string out;
        for (char c : received())
            if (c != '\r') out += c;
        return out;
    }
    std::string run(std::string_view keys) {
        text();
        type(keys);
        sysop_menu();
        return text();
    }
};

TEST_F(SysopMenu, only_the_sysop_level_or_the_console_opens_it) {
    struct row {
        int32_t security, level, local, standalone;
        bool opens;
    };
    // A caller without a BBS is never the sysop, whatever level he seems to have.
    for (row r : {row{254, 255, 0, 0, false}, row{255, 255, 0, 0, true}, row{10, 10, 0, 0, true},
                  row{0, 255, 1, 0, true}, row{0, 0, 0, 1, false}, row{255, 1, 0, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "security " << r.security << ", level " << r.level << ", standalone "
                                        << r.standalone);
        sess.security = r.security;
        cfg.sysop_level = r.level;
        sess.local_mode = r.local;
        sess.standalone = r.standalone;
        // Q leaves an open menu; for anybody else it stays unread.
        EXPECT_EQ(run("Q"), r.opens ? menu + "Q\n" : "");
        if (!r.opens) {
            EXPECT_EQ(t_inkey(), 'Q');
        }
    }
}

TEST_F(SysopMenu, the_list_shows_every_trader_in_use) {
    db.players[1].credits = 1234567;
    // A BBS name from a drop file cannot drive the sysop's terminal.
    add(4, "Dex", "Dex|14\x1b[2J\x07");
    EXPECT_EQ(run("L\r"), menu + "L\n" +
                              "  1 Sysop                   Sam Operator\n"
                              "    sect     3 cr       1,000 turns   250 ONLINE\n"
                              "  2 Bravo                   Bravo Caller\n"
                              "    sect     3 cr   1,234,567 turns   250 \n"
                              "  3 Brandy                  Brandy Of The Long R\n"
                              "    sect     3 cr       1,000 turns   250 \n"
                              "  5 Dex                     Dex14[2J\n"
                              "    sect     3 cr       1,000 turns   250 \n" +
                              menu + "\n");
}

TEST_F(SysopMenu, edits_are_held_to_their_ranges_and_enter_keeps_a_value) {
    const std::string seen = run(
        "Ebravo\r"
        "3000000000\r5000\r"  // credits: refused, then taken
        "\r"                  // turns kept
        "-1\r\r"              // fighters: refused, then Enter keeps them
        "21\r7\r"             // sector: beyond the universe of 20, then taken
        "\r"                  // experience
        "2000000000\r"        // alignment at its limit
        "0\r"                 // an Escape Pod: at most 2 holds
        "20\r\r"              // refused, then Enter keeps the 30 holds the pod cannot have
        "Q");
    EXPECT_EQ(seen, menu + "E\nPlayer name: bravo\n"
                           "Credits [1000]: 3000000000\nPlease enter a value from 0 to 2,000,000,000: 5000\n"
                           "Turns [250]: \n"
                           "Fighters [0]: -1\nPlease enter a value from 0 to 2,000,000,000: \n"
                           "Sector [3]: 21\nPlease enter a value from 1 to 20: 7\n"
                           "Experience [0]: \n"
                           "Alignment [0]: 2000000000\n"
                           "Ship type 0-15 [1]: 0\n"
                           "Holds [30]: 20\nPlease enter a value from 1 to 2: \n"
                           "Saved.\n" +
                           menu + "Q\n");
    const player_rec& b = db.players[1];
    EXPECT_EQ(b.credits, 5000);
    EXPECT_EQ(b.turns, 250);
    EXPECT_EQ(b.sector, 7);
    EXPECT_EQ(b.alignment, 2000000000);
    EXPECT_EQ(b.ship_type, 0);
    EXPECT_EQ(b.holds, 30);
    // Written for the other nodes.
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_EQ(db.players[1].credits, 5000);
    EXPECT_EQ(db.players[1].sector, 7);

    // A name that matches nobody, or two traders by its start.
    for (const char* name : {"Zed", "Br"})
        EXPECT_EQ(run("E" + std::string(name) + "\rQ"),
                  menu + "E\nPlayer name: " + name + "\nNot found.\n" + menu + "Q\n");
}

// The caller's end, for the other node to type the sysop's remaining keys.
const screen_capture* sysop_keys = nullptr;

// Plays the trader's own node while the sysop types: a trade and a day's turns.
// Then the sysop sets the turns and keeps everything else.
void other_node_trades() {
    t_idle_hook = nullptr;
    db_lock();
    db.players[1].credits = 777;
    db.players[1].turns = 5;
    db_dirty_pl(1);
    db_unlock();
    sysop_keys->type("99\r\r\r\r\r\r\rQ");
}

TEST_F(SysopMenu, an_edit_leaves_alone_what_the_trader_changed_while_the_sysop_typed) {
    sysop_keys = &capture;
    t_idle_hook = other_node_trades;
    // Credits kept with Enter; the other node plays while the turns are asked.
    const std::string seen = run("EBravo\r\r");
    EXPECT_EQ(t_idle_hook, nullptr) << "the other node never played";
    EXPECT_NE(seen.find("Credits [1000]: \nTurns [250]: 99\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Saved.\n"), std::string::npos) << seen;
    const player_rec& b = db.players[1];
    EXPECT_EQ(b.credits, 777);
    EXPECT_EQ(b.turns, 99);
}

// A deleted trader leaves nothing behind for whoever registers into his slot
// next: his fighters turn rogue, his planet falls unclaimed, the corporation he
// led dissolves.
TEST_F(SysopMenu, deleting_a_trader_frees_his_slot_and_what_he_held) {
    struct row {
        const char* keys;
        std::string says;  // after the menu's D line
        bool brandy_after;
    };
    // Said before the question that ends the corporation.
    const std::string led = "Brandy is the C.E.O. of Brandy Holdings:\ndeleting him dissolves the corporation.\n";
    db.players[2].online = 1;
    db.players[2].heartbeat = plat_now();
    fresh_corp(1, "Brandy Holdings").ceo = 3;
    db.players[2].corp = db.players[1].corp = 1;
    planet_rec& world = fresh_planet(1, 12);
    world.owner = world.creator = 3;
    db.sectors[13].fighters = 40;
    db.sectors[13].fig_owner = 3;
    ASSERT_EQ(db_write_all(), 0);
    ASSERT_EQ(run("Dbrandy\rQ"), menu + "D\nPlayer name: brandy\nBrandy is playing now - delete him once he has left.\n" +
                                     menu + "Q\n");
    EXPECT_EQ(db.players[2].in_use, 1);
    tcfg.idle_secs = 0;  // the clock jumps for his heartbeat, not for the sysop's idleness
    clock.advance(200);  // his node went silent: the heartbeat is too old to count
    for (row r : {row{"Sysop\r", "Player name: Sysop\nNot yourself.\n", true},
                  row{"\r", "Player name: \n", true},
                  row{"brandy\rN", "Player name: brandy\n" + led + "Delete Brandy for good? No\n", true},
                  row{"brandy\rY", "Player name: brandy\n" + led + "Delete Brandy for good? Yes\n", false}}) {
        SCOPED_TRACE(r.keys);
        EXPECT_EQ(run("D" + std::string(r.keys) + "Q"), menu + "D\n" + r.says + menu + "Q\n");
        EXPECT_EQ(db.players[2].in_use != 0, r.brandy_after);
    }
    EXPECT_EQ(db.players[0].in_use, 1);
    EXPECT_EQ(db.players[1].in_use, 1);
    EXPECT_EQ(db.players[2].credits, 0);
    EXPECT_EQ(db.planets[1].owner, owner_nobody);
    EXPECT_EQ(db.planets[1].creator, 0);
    EXPECT_EQ(db.sectors[13].fig_owner, owner_rogue);
    EXPECT_EQ(db.corps[1].in_use, 0);
    EXPECT_EQ(db.players[1].corp, 0);
}

}  // namespace
