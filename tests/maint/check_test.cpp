// The CHECK command: a whole game passes, and each kind of damage to the files is
// named with the file and record it was found in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "maint/check.h"
#include "support/door_game.h"
#include "support/game_records.h"
#include "support/lock_watch.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

namespace {

// A played-looking game: two traders, a corporation led by one of them, his
// planet and fighters, mail, a few events and a line in the daily log.
struct lived_game : door_game {
    // Ann is record 0 and Bob record 1, but fields that refer to a trader hold the record index
    // plus one, so corp.ceo, pl.owner and pl.creator are 2 for Bob. Corporations go by their own
    // index, so bob.corp is 1. The damage cases below count on these values and on Ann flying in
    // sector 20.
    lived_game() {
        edit([] {
            door_ready_trader(0, "Ann", 20).credits = 5000;
            player_rec& bob = door_ready_trader(1, "Bob", 30);
            bob.corp = 1;
            corp_rec& corp = fresh_corp(1, "Bob Inc");
            corp.ceo = 2;
            planet_rec& pl = fresh_planet(1, 30);
            std::strcpy(pl.name, "Bobland");
            pl.owner = 2;
            pl.creator = 2;
            sector_rec& s = db.sectors[30];
            s.fighters = 100;
            // A corporation's fighters carry its number on top of owner_corp_base, which keeps
            // them apart from a trader's number in the same field. The checker prints
            // owner_corp_base + 3 as 10003, so corporation 1 is stored here as 10001.
            s.fig_owner = owner_corp_base + 1;
            mark_all_dirty();
            mail_send(0, "Bob", "Hello there", 0);
            // The events get the numbers 1 to 5 and event n lies in slot n, so the newest is 5.
            // The two event cases below work out their byte offsets from this.
            for (int k = 0; k < 5; k++) evt_post(evt_sector, 30, 2, "Bob waves %d.", k);
        });
    }
};

// Copies the regular files at the top level of the game directory and does not descend into
// others. The target directory must exist already; a file of the same name there is replaced.
void copy_game(const std::string& from, const std::string& to) {
    for (const auto& e : std::filesystem::directory_iterator(from))
        if (e.is_regular_file())
            std::filesystem::copy_file(e.path(), to + "/" + e.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
}

// Changes records of the game in dir through the engine, as a node would.
void edit_records(const std::string& dir, const std::function<void()>& change) {
    // A failed ASSERT leaves this helper, not the test that called it. The change runs between
    // db_lock and db_unlock, and every record is marked dirty before the unlock, so a change need
    // not mark what it touched. The game is closed again at the end, so the checker reads the
    // result from the files.
    ASSERT_EQ(db_open(dir.c_str()), 0);
    db_lock();
    change();
    mark_all_dirty();
    db_unlock();
    db_close();
}

// Changes the bytes of one file of the game in dir.
void edit_bytes(const std::string& dir, const char* name, const std::function<void(std::vector<unsigned char>&)>& change) {
    // Works on the raw file without opening the game, which allows damage that a change to a
    // record cannot make: a wrong length, a text without its end, a slot holding another slot's
    // event. The file is written back whole, so a change may also grow or shrink it.
    std::vector<unsigned char> b = read_file_bytes(dir + "/" + name);
    change(b);
    ASSERT_TRUE(write_file_bytes(dir + "/" + name, b));
}

// Puts a line break after each fault, the last one too. No faults give an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

}  // namespace

// The undamaged game has to pass first, or a fault found later could not be put down to the
// damage. Each case then spoils a copy of its own, so no damage carries over into the next.
TEST(Check, a_whole_game_passes_and_every_kind_of_damage_is_named_with_its_record) {
    lived_game game;
    ASSERT_TRUE(check_game_files(game.path.c_str()).empty()) << joined(check_game_files(game.path.c_str()));

    struct damage {
        const char* what;
        // Gets the directory of the copy to spoil, never that of the original game.
        std::function<void(const std::string&)> apply;
        const char* reported;  // part of the line the checker must print
    };
    // Both helpers turn a change into a function of the directory. They capture f by value because
    // the function they return is called later, in the loop, when the helper's own arguments are
    // gone.
    auto records = [](std::function<void()> f) { return [f](const std::string& d) { edit_records(d, f); }; };
    auto bytes = [](const char* name, std::function<void(std::vector<unsigned char>&)> f) {
        return [name, f](const std::string& d) { edit_bytes(d, name, f); };
    };
    // Many cases go one step past a limit: a warp to 101 where the universe has 100 sectors, 21
    // units of cargo in 20 holds, one byte more than the header's 2732. The trader table loses 400
    // of its 4000 bytes, hence the 3600 in the report. Event slots are 192 bytes, so b[192 * 2] is
    // the first byte of slot 2, and setting it to 3 makes that slot claim event 3. "ANN" clashes
    // with "Ann" because aliases are compared without regard to case.
    const damage cases[] = {
        {"trader table cut short", bytes(fn_plyr, [](auto& b) { b.erase(b.end() - std::min<std::ptrdiff_t>(400, std::ssize(b)), b.end()); }),
         "zq_plyr.dat: 3600 bytes, not the 4000 the header says"},
        {"header grown", bytes(fn_game, [](auto& b) { b.push_back(0); }), "zq_game.dat: 2733 bytes, not 2732"},
        {"table size beyond any game", bytes(fn_game, [](auto& b) { b[16] = 0xff; b[17] = 0xff; }),
         "zq_game.dat: table sizes"},
        {"lane outside the universe", records([] { db.sectors[50].warps[5] = 101; }),
         "zq_sect.dat sector 50: warp to 101 outside the universe"},
        {"negative credits", records([] { db.players[0].credits = -1; }),
         "zq_plyr.dat record 0 (Ann): credits is negative (-1)"},
        {"cargo beyond the holds", records([] { db.players[0].cargo[2] = 21; }),
         "zq_plyr.dat record 0 (Ann): cargo and colonists fill 21 of 20 holds"},
        {"trader outside the universe", records([] { db.players[0].sector = 0; }),
         "zq_plyr.dat record 0 (Ann): sector 0 outside 1..100"},
        {"unknown ship", records([] { db.players[0].ship_type = 16; }), "(Ann): unknown ship type 16"},
        {"member of a dissolved corporation", records([] { db.players[0].corp = 2; }),
         "(Ann): member of no corporation (2)"},
        {"C.E.O. outside his corporation", records([] { db.players[1].corp = 0; }),
         "zq_corp.dat record 1 (Bob Inc): C.E.O. 2 belongs to corporation 0"},
        {"C.E.O. gone", records([] { db.corps[1].ceo = 7; }), "zq_corp.dat record 1 (Bob Inc): C.E.O. is no trader (7)"},
        {"two traders of one alias", records([] { std::strcpy(db.players[1].alias, "ANN"); }),
         "zq_plyr.dat record 1: alias \"ann\" also belongs to record 0"},
        {"two traders of one login", records([] { std::strcpy(db.players[1].bbs_name, "ann caller"); }),
         "BBS name \"ann caller\" also belongs"},
        {"resting in a citadel elsewhere", records([] { db.players[0].citadel_rest = 2; }),
         "(Ann): rests on Planet #2 in sector 30 but flies in sector 20"},
        {"resting on no planet", records([] { db.players[0].citadel_rest = 5; }), "(Ann): rests on no planet (5)"},
        {"planet of a removed trader", records([] { db.planets[1].owner = 9; }),
         "zq_plnt.dat record 1 (Planet #2): owner names no trader (9)"},
        {"planet outside the universe", records([] { db.planets[1].sector = 300; }),
         "zq_plnt.dat record 1 (Planet #2): sector 300 outside 1..100"},
        {"negative planet stock", records([] { db.planets[1].stock[1] = -5; }), "(Planet #2): stock is negative (-5)"},
        {"fighters of a dissolved corporation", records([] { db.sectors[30].fig_owner = owner_corp_base + 3; }),
         "zq_sect.dat sector 30: fighter owner names no corporation (10003)"},
        {"negative fighters", records([] { db.sectors[31].fighters = -3; }), "zq_sect.dat sector 31: fighters is negative"},
        {"port stock negative", records([] {
             // Looks for the first port of class 1 or higher from sector 11 on, as the test does
             // not fix where the ports lie. The loop has no upper end of its own and relies on the
             // game having such a port.
             for (int32_t s = 11;; s++)
                 if (db.sectors[s].port_class >= 1) {
                     db.sectors[s].port_stock[0] = -1;
                     break;
                 }
         }), "port stock is negative (-1)"},
        {"unknown fighter mode", records([] { db.sectors[30].fig_mode = 7; }), "sector 30: fighter mode 7 outside 0..2"},
        {"port docked by nobody", records([] { db.sectors[12].port_last_docked = 4; }),
         "zq_sect.dat sector 12: last docked names no trader (4)"},
        {"Terra gone", records([] { db.planets[0].in_use = 0; }), "zq_plnt.dat record 0: not Terra in Sol"},
        {"negative jackpot", records([] { db.hdr.tricron_jackpot = -10; db_dirty_hdr(); }),
         "zq_game.dat: tricron_jackpot is negative"},
        {"alias without an end", bytes(fn_plyr, [](auto& b) { std::fill(b.begin() + 16, b.begin() + 40, 'A'); }),
         "zq_plyr.dat record 0: alias has no end inside its 24 bytes"},
        {"mail to a trader who left", bytes(fn_mail, [](auto& b) { b[4] = 9; }),
         "zq_mail.dat slot 0: recipient names no trader (9)"},
        {"mail slot cut short", bytes(fn_mail, [](auto& b) { b.resize(100); }), "zq_mail.dat: 100 bytes: a slot cut short"},
        {"event in the wrong slot", bytes(fn_evnt, [](auto& b) { b[192 * 2] = 3; }),
         "zq_evnt.dat slot 2: holds event 3 where event 2 belongs (newest 5)"},
        {"event lost", bytes(fn_evnt, [](auto& b) { b.resize(192 * 5); }),
         "zq_evnt.dat slot 5: holds event 0 where event 5 belongs"},
        {"sectors explored by an empty slot", bytes(fn_expl, [](auto& b) { b.resize(13 * 5, 0); b[13 * 4 + 2] = 1; }),
         "zq_expl.dat region of trader record 4: sectors explored by an empty trader slot"},
        {"undated log line", bytes(fn_news, [](auto& b) { const char l[] = "garbage\n"; b.insert(b.end(), l, l + 8); }),
         "zq_news.txt line"},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.what);
        // Declared inside the loop, so each case starts from an empty directory and a fresh copy
        // of the whole game.
        temp_game_dir copy;
        copy_game(game.path, copy.path);
        d.apply(copy.path);
        const std::string found = joined(check_game_files(copy.path.c_str()));
        // Looks for the expected text anywhere in the report, since one damage may well upset more
        // than one rule. Further faults do not fail the case, and the full report is printed when
        // the expected one is absent.
        EXPECT_NE(found.find(d.reported), std::string::npos) << found;
    }
}

// Three exit codes are told apart here: 4 when faults were found, 0 for a whole game and 2 when
// the directory holds no game.
TEST(Check, the_command_waits_for_the_lock_lists_faults_and_says_so_in_its_exit_code) {
    lived_game game;
    // A node in the middle of a change: the check waits until it is done.
    ASSERT_EQ(db_open(game.path.c_str()), 0);
    db_lock();
    zq_node check = node_start({"CHECK", "-P", game.path}, false);
    // Makes sure the check is really blocked on the lock file before the record changes. Without
    // this step the check might start late, after the unlock, and still exit with 4, which would
    // prove nothing about waiting.
    ASSERT_TRUE(lock_has_waiter(game.path + "/" + fn_lock));
    db.players[0].credits = -7;
    db_dirty_pl(0);
    // The credits must be changed and marked dirty before this line, because the waiting check
    // goes ahead as soon as the lock is free.
    db_unlock();
    db_close();
    EXPECT_EQ(node_wait_exit(check), 4);

    std::string out, err;
    EXPECT_EQ(run_zq64({"CHECK", "-P", game.path}, &out, &err), 4);
    // Compares the whole output, so the one damaged field must give exactly one fault line and the
    // count must agree with it.
    EXPECT_EQ(out, "zq_plyr.dat record 0 (Ann): credits is negative (-7)\n"
                   "ZQ64: 1 fault found in the game in " + game.path + ".\n");

    // Zero is the lowest amount of credits that passes, so this repairs the game and tests the
    // edge of the rule as well.
    edit_records(game.path, [] { db.players[0].credits = 0; });
    EXPECT_EQ(run_zq64({"CHECK", "-P", game.path}, &out, &err), 0);
    EXPECT_EQ(out, "ZQ64: the game in " + game.path + " is whole.\n");

    // No game: nothing is created, and the exit code says there was nothing to check.
    temp_game_dir empty;
    EXPECT_EQ(run_zq64({"CHECK", "-P", empty.path}, &out, &err), 2);
    EXPECT_TRUE(std::filesystem::is_empty(empty.path));
}

TEST(Check, a_game_the_door_played_with_standalone_and_long_named_bbs_traders_is_whole) {
    game_dir g;
    // Two BBS users whose names agree in their first 39 characters are two traders.
    const std::string first = "Alexander Maximilian Theodore Worthington Senior";
    // The names first differ at their 43rd character, S against J. Cut to 39 characters they would
    // be the same, and the check reports two traders with one BBS name as a fault.
    const std::string second = "Alexander Maximilian Theodore Worthington Junior";
    {
        caller a, b;
        start_caller(a, g, first, "Alex", 1);
        register_to_prompt(a, "Alex");
        // Max comes in while Alex is still in the game, so the two long names are registered side
        // by side.
        start_caller(b, g, second, "Max", 2);
        register_to_prompt(b, "Max");
        door_quit(a);
        door_quit(b);
    }
    // Callers without a BBS have no BBS name at all.
    for (const char* name : {"Solo", "Hermit"}) {
        caller c;
        c.node = node_start({"-NOLOCAL", "-P", g.path});
        // Two standalone callers are needed here: neither has a BBS name, and the check must not
        // take two missing names for one login used twice.
        register_standalone(c, name, "secret12");
        door_quit(c);
    }
    std::string out, err;
    EXPECT_EQ(run_zq64({"CHECK", "-P", g.path}, &out, &err), 0) << out << err;
    EXPECT_EQ(out, "ZQ64: the game in " + g.path + " is whole.\n");
}
