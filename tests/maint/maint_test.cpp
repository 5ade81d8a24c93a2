// The daily pass on a prepared game: who stays and who goes, what a departing
// trader leaves behind, ports, interest and the Ferrengi; one pass a day however
// many nodes start together; a forced pass always runs; the log keeps a week and
// loses none of the entries other nodes post while it is cut.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

#include "db/sidefiles.h"
#include "maint/maint.h"
#include "maint_fixture.h"
#include "support/session_driver.h"

namespace {

// One row of the table below. prepare sets up records in a new game, the pass runs, and check
// looks at the outcome after the game has been closed and opened again, so it sees what reached
// the disk and not what was left in memory.
struct maint_case {
    const char* name;
    std::function<void()> prepare;  // under the lock, before the pass
    std::function<void()> check;    // on the game read back from its files
};

// Every case gets its own game from fresh(), whose last pass was yesterday, so the unforced
// maintenance_run(0) is due each time. Traders are named by index plus one wherever a record
// refers to them, so owner 1 is db.players[0].
TEST_F(maint_game, each_kind_of_record_is_carried_into_the_new_day) {
    const int32_t today = plat_today();
    const maint_case cases[] = {
        {"inactive days 0 removes nobody",
         [] {
             db.hdr.inactive_days = 0;
             trader(0, "Ancient", 5000);
         },
         [&] {
             // The trader has been away for 5000 days, yet a limit of 0 switches removal off. His
             // turns go from the fixture's 3 to the full 250.
             EXPECT_EQ(db.players[0].in_use, 1);
             EXPECT_EQ(db.players[0].turns, 250);
             EXPECT_EQ(db.players[0].turns_day, today);
         }},
        {"a trader who never logged in stays",
         [] { trader(0, "Registered", 0).last_login = 0; },
         [] { EXPECT_EQ(db.players[0].in_use, 1); }},
        {"a trader online elsewhere stays, gets his turns and keeps his cloak",
         [] {
             player_rec& p = trader(0, "Playing", 400);
             p.online = 1;
             // A last login 400 days ago would have him removed. Being marked online with a
             // heartbeat of this moment is what keeps him.
             p.heartbeat = plat_now();
             p.cloaked = 1;
             trader(1, "Parked", 1).cloaked = 1;  // takes the night's first draw, a 0
         },
         [&] {
             EXPECT_EQ(db.players[0].in_use, 1);
             EXPECT_EQ(db.players[0].turns, 250);
             EXPECT_EQ(db.players[0].turns_day, today);
             // The seed makes the first rnd(4) of the night a 0, which costs a cloak. If the
             // online trader in slot 0 were drawn for, he would take that 0 and lose his cloak;
             // instead it falls to the parked trader in slot 1.
             EXPECT_EQ(db.players[0].cloaked, 1);
             EXPECT_EQ(db.players[1].cloaked, 0);
         }},
        {"just inside the limit stays, a day beyond it goes",
         [] {
             // Idle for 30 days less 5 seconds. The 5 seconds leave room for the time between this
             // line and the pass, which would otherwise push him over the limit.
             trader(0, "Borderline", 0).last_login = plat_now() - 30 * 86400 + 5;
             trader(1, "Gone", 31);
         },
         [] {
             EXPECT_EQ(db.players[0].in_use, 1);
             EXPECT_EQ(db.players[1].in_use, 0);
             EXPECT_EQ(db.players[1].alias[0], 0);
         }},
        {"removing a C.E.O. dissolves the corporation and frees its members",
         [] {
             trader(0, "Boss", 40).corp = 2;
             trader(1, "Clerk", 1).corp = 2;
             trader(2, "Outsider", 1).corp = 1;
             db.corps[2].in_use = 1;
             // The C.E.O. is stored as index plus one, so 1 is Boss in slot 0 and the 3 below is
             // Outsider in slot 2. Corporation 1 is there as a control that must come through
             // unchanged.
             db.corps[2].ceo = 1;
             db.corps[1].in_use = 1;
             db.corps[1].ceo = 3;
             // What the corporation held goes as at any dissolution, so a new
             // corporation that takes number 2 later inherits none of it.
             db.sectors[14].fighters = 30;
             db.sectors[14].fig_owner = owner_corp_base + 2;
             db.sectors[15].fighters = 30;
             db.sectors[15].fig_owner = owner_corp_base + 1;
             db.planets[4].in_use = 1;
             db.planets[4].owner = owner_corp_base + 2;
         },
         [] {
             EXPECT_EQ(db.players[0].in_use, 0);
             EXPECT_EQ(db.corps[2].in_use, 0);
             EXPECT_EQ(db.players[1].corp, 0);
             EXPECT_EQ(db.corps[1].in_use, 1);
             EXPECT_EQ(db.players[2].corp, 1);
             // Fighters and planets end differently: the fighters stay in space as rogues, while
             // the planet is left with no owner at all.
             EXPECT_EQ(db.sectors[14].fig_owner, owner_rogue);
             EXPECT_EQ(db.sectors[15].fig_owner, owner_corp_base + 1);
             EXPECT_EQ(db.planets[4].owner, owner_nobody);
         }},
        {"removing a plain member leaves the corporation alone",
         [] {
             trader(0, "Boss", 1).corp = 2;
             trader(1, "Clerk", 40).corp = 2;
             db.corps[2].in_use = 1;
             db.corps[2].ceo = 1;
         },
         [] {
             EXPECT_EQ(db.players[1].in_use, 0);
             EXPECT_EQ(db.corps[2].in_use, 1);
             EXPECT_EQ(db.players[0].corp, 2);
         }},
        {"what a removed trader owned turns rogue, unclaimed or free",
         [] {
             trader(0, "Gone", 40);
             // Here limpet_owner is a field of the trader's own record and names the removed
             // trader, so it must be cleared. The limpets in sector 12 below belong to Stuck and
             // must keep their owner.
             trader(1, "Stuck", 1).limpet_owner = 1;
             sector_rec& s = db.sectors[12];
             s.fighters = 100;
             s.fig_owner = 1;
             s.armids = 5;
             s.armid_owner = 1;
             s.limpets = 5;
             s.limpet_owner = 2;  // the stuck trader's own mines stay his
             db.sectors[13].port_last_docked = 1;
             planet_rec& pl = db.planets[3];
             pl.in_use = 1;
             pl.ptype = 0;
             pl.owner = 1;
             pl.creator = 1;
             db.npcs[0].in_use = 1;
             db.npcs[0].kind = npc_alien;
             db.npcs[0].grudge = 1;
             db.npcs[0].ship_type = 8;
         },
         [] {
             // Fighters and armid mines get the rogue owner and the fighters keep their number.
             // The planet's owner and creator, the port's last visitor, the mine on Stuck and the
             // alien's grudge go to 0 instead, so that a new trader in slot 0 inherits none of
             // them.
             EXPECT_EQ(db.sectors[12].fig_owner, owner_rogue);
             EXPECT_EQ(db.sectors[12].armid_owner, owner_rogue);
             EXPECT_EQ(db.sectors[12].limpet_owner, 2);
             EXPECT_EQ(db.sectors[12].fighters, 100);
             EXPECT_EQ(db.sectors[13].port_last_docked, 0);
             EXPECT_EQ(db.planets[3].owner, 0);
             EXPECT_EQ(db.planets[3].creator, 0);
             EXPECT_EQ(db.players[1].limpet_owner, 0);
             EXPECT_EQ(db.npcs[0].grudge, 0);
         }},
        {"trading ports regenerate; Class 0, StarDock and destroyed ports do not",
         [] {
             db.hdr.port_regen_percent = 15;
             // Gives a sector a port with the same stock and maximum for all three goods. The 7
             // credits serve as a marker: a port that still has exactly 7 after the pass was not
             // touched.
             auto port = [](int s, int cls, int stock, int max, int figs) {
                 sector_rec& r = db.sectors[s];
                 r.port_class = static_cast<int8_t>(cls);
                 for (int c = 0; c < 3; c++) {
                     r.port_stock[c] = stock;
                     r.port_max[c] = max;
                 }
                 r.port_fighters = figs;
                 r.port_credits = 7;
             };
             port(12, 1, 0, 200, 4999);
             port(13, 8, 200, 200, 5000);
             port(14, 3, 190, 200, 0);
             port(1, 0, 0, 200, 0);
             port(11, 9, 0, 200, 0);
             port(15, 2, 0, 200, 0);
             // Class 2 would be restocked like the other trading ports, so this flag alone must
             // keep the port out.
             db.sectors[15].port_destroyed = 1;
         },
         [] {
             // 15 percent of 200 is 30, and the pass adds one more, so an empty stock rises to 31.
             // In sector 14, 190 plus 31 would be 221 and is held at the maximum of 200.
             EXPECT_EQ(db.sectors[12].port_stock[0], 31);
             // A port below 5000 fighters gets the full 250, even when that takes it past 5000:
             // 4999 becomes 5249. The port that already has 5000 gets none, so 5000 decides who is
             // served and is not a cap.
             EXPECT_EQ(db.sectors[12].port_fighters, 5249);
             EXPECT_EQ(db.sectors[12].port_credits, 1007);
             EXPECT_EQ(db.sectors[13].port_stock[2], 200);
             EXPECT_EQ(db.sectors[13].port_fighters, 5000);
             EXPECT_EQ(db.sectors[14].port_stock[1], 200);
             EXPECT_EQ(db.sectors[14].port_fighters, 250);
             for (int s : {1, 11, 15}) {
                 EXPECT_EQ(db.sectors[s].port_stock[0], 0) << s;
                 EXPECT_EQ(db.sectors[s].port_credits, 7) << s;
             }
         }},
        {"interest, the return of the dead and the jackpot",
         [] {
             db.hdr.bank_interest_tenths = 5;
             trader(0, "Saver", 1).bank = 10000;
             // The day of return counts as already over: dead until today means alive after
             // today's pass. Later, whose day is tomorrow, written as day_before(-1), stays dead.
             player_rec& d = trader(1, "Ghost", 1);
             d.dead = 1;
             d.dead_until_day = plat_today();
             player_rec& e = trader(2, "Later", 1);
             e.dead = 1;
             e.dead_until_day = day_before(-1);
             trader(3, "Rich", 1).bank = INT32_MAX - 10;
         },
         [] {
             // Five tenths of a percent of 10000 is 50. For Rich the same rate would go far beyond
             // what an int32_t holds, so his balance has to stop at INT32_MAX and not wrap round
             // to a negative one.
             EXPECT_EQ(db.players[0].bank, 10050);
             EXPECT_EQ(db.players[1].dead, 0);
             EXPECT_EQ(db.players[2].dead, 1);
             EXPECT_EQ(db.players[3].bank, INT32_MAX);
             EXPECT_EQ(db.hdr.tricron_jackpot, 5500);
             EXPECT_EQ(db.hdr.days_run, 1);
         }},
        {"the Ferrengi rebuild up to their hull's bays; aliens do not",
         [] {
             auto npc = [](int i, uint8_t kind, int32_t type, int32_t figs) {
                 npc_rec& n = db.npcs[i];
                 n.in_use = 1;
                 n.kind = kind;
                 n.ship_type = type;
                 n.fighters = figs;
                 n.sector = 20;
             };
             npc(0, npc_ferrengi, 4, 1000);  // BattleShip: 10000 bays
             npc(1, npc_ferrengi, 4, 9990);
             npc(2, npc_alien, 8, 100);
         },
         [] {
             // The first BattleShip gains 100 fighters. The second has room for 10 more and is
             // filled to its 10000 bays, not to 10090. The alien keeps its 100.
             EXPECT_EQ(db.npcs[0].fighters, 1100);
             EXPECT_EQ(db.npcs[1].fighters, 10000);
             EXPECT_EQ(db.npcs[2].fighters, 100);
         }},
    };
    // A seed whose first rnd(4) is 0: a cloak that is drawn for first is lost.
    uint32_t seed = 1;
    // Tries one seed after another until the first draw is 0. That draw is used up by the search,
    // so the generator is seeded again with the same number right before each pass.
    for (;; seed++) {
        rnd_seed(seed);
        if (rnd(4) == 0) break;
    }
    for (const maint_case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        edit(c.prepare);
        rnd_seed(seed);
        maintenance_run(0);
        reopen();
        EXPECT_EQ(db.hdr.last_maint_day, today);
        c.check();
    }
}

TEST_F(maint_game, a_removed_trader_loses_his_mail_and_charts_and_the_log_says_so) {
    edit([] {
        trader(0, "Gone", 40);
        trader(1, "Friend", 1);
    });
    // Mail goes to a trader by index and carries the sender's name as text. The first letter is to
    // Gone and must vanish with him; the second is from him to Friend and must still be there
    // unread.
    mail_send(0, "Friend", "Are you there?", 0);
    mail_send(1, "Gone", "Bye", 0);
    expl_set(0, 5);
    maintenance_run(0);
    reopen();
    EXPECT_EQ(mail_count_unread(0), 0);
    EXPECT_EQ(mail_count_unread(1), 1);
    EXPECT_EQ(expl_count(0), 0);
    std::string log = news();
    EXPECT_NE(log.find(" Gone has been inactive too long and was removed from the game.\n"), std::string::npos)
        << log;
    // The count of 1 is the trader who is left, taken after the removal and not before it.
    EXPECT_NE(log.find(" Daily maintenance: 1 traders, 0 planets.  Turns have been restored.\n"),
              std::string::npos)
        << log;
}

TEST_F(maint_game, only_one_of_several_nodes_starting_together_runs_the_pass) {
    edit([] {
        db.hdr.bank_interest_tenths = 5;
        trader(0, "Saver", 1).bank = 10000;
    });
    const int32_t days_before = db.hdr.days_run;
    // The game is closed before the forks, so that no child inherits an open game and each one
    // opens the files for itself, as separate nodes do.
    db_close();

    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> kids;
    for (int k = 0; k < 8; k++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child has to close its own copy of the writing end. The read below ends when
            // the last copy is closed, so a copy kept here would leave the children waiting for
            // ever.
            close(gate[1]);
            char c;
            (void)!read(gate[0], &c, 1);  // everybody starts when the gate closes
            if (db_open(dir->path.c_str()) != 0) _exit(2);
            maintenance_check();
            db_close();
            // _exit leaves the child at once, without the destructors and the test teardown it
            // inherited from the parent. Those belong to the parent, which still needs the game
            // directory.
            _exit(0);
        }
        kids.push_back(pid);
    }
    close(gate[0]);
    // This is the start signal: with the parent's writing end gone, the pending reads return and
    // the eight children go for the pass together.
    close(gate[1]);
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    reopen();
    // Three traces must agree on a single pass: the day counter rises by one, interest of 50 is
    // paid once on 10000, and the log holds one maintenance line.
    EXPECT_EQ(db.hdr.days_run, days_before + 1);
    EXPECT_EQ(db.players[0].bank, 10050);
    std::string log = news();
    size_t first = log.find("Daily maintenance:");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("Daily maintenance:", first + 1), std::string::npos) << log;
}

TEST_F(maint_game, a_forced_pass_always_runs_and_a_session_start_never_forces) {
    edit([] { trader(0, "Trader", 1); });
    maintenance_run(0);
    EXPECT_EQ(db.hdr.days_run, 1);

    // Turns of 0 act as a marker. They stay 0 if the next call does nothing and become 250 if a
    // pass runs.
    edit([] { db.players[0].turns = 0; });
    maintenance_check();  // today's pass is done
    EXPECT_EQ(db.hdr.days_run, 1);
    EXPECT_EQ(db.players[0].turns, 0);

    maintenance_run(1);
    EXPECT_EQ(db.hdr.days_run, 2);
    EXPECT_EQ(db.players[0].turns, 250);

    // The command line forces too.
    db_close();
    std::string out, err;
    // MAINT without --if-due runs even though two passes have been made today. The game is closed
    // around the command, and the reopen brings in the counter that the other process wrote.
    ASSERT_EQ(run_zq64({"DATA=" + dir->path, "MAINT"}, &out, &err), 0) << err;
    EXPECT_NE(out.find("ZQ64: maintenance complete."), std::string::npos);
    reopen();
    EXPECT_EQ(db.hdr.days_run, 3);

    // A pass called while the caller holds the lock leaves it held.
    db_lock();
    maintenance_run(1);
    // The pass must not give up a lock it did not take itself, or the caller would go on changing
    // records without one.
    EXPECT_EQ(db.locked, 1);
    db_unlock();
    EXPECT_EQ(db.hdr.days_run, 4);
}

TEST_F(maint_game, the_log_keeps_the_last_seven_days) {
    const std::string long_old(400, 'x'), long_new(400, 'y');
    std::ostringstream log;
    // The line from exactly seven days ago is the oldest to stay; those from eight and nine days
    // ago go, as does the line without a date. The two lines of over 400 characters show that a
    // long line is kept or dropped as a whole, with no piece of it left behind or lost.
    log << day_before(9) << " nine days ago\n"
        << day_before(8) << " " << long_old << "\n"
        << day_before(7) << " seven days ago\n"
        << day_before(2) << " " << long_new << "\n"
        << "garbage without a date\n"
        << day_before(0) << " today\n";
    const std::string text = log.str();
    ASSERT_TRUE(write_file_bytes(dir->file(fn_news), std::vector<unsigned char>(text.begin(), text.end())));
    // A leftover from an interrupted trim is simply replaced.
    ASSERT_TRUE(write_file_bytes(dir->file(fn_news_tmp), {'o', 'l', 'd'}));

    maintenance_run(0);
    std::ostringstream want;
    // The kept lines stay in their old order and the pass's own line comes after them, so the trim
    // does not remove what the pass logs.
    want << day_before(7) << " seven days ago\n"
         << day_before(2) << " " << long_new << "\n"
         << day_before(0) << " today\n"
         << day_before(0) << " Daily maintenance: 0 traders, 0 planets.  Turns have been restored.\n";
    EXPECT_EQ(news(), want.str());
    EXPECT_FALSE(plat_exists(dir->file(fn_news_tmp).c_str()));
}

TEST_F(maint_game, entries_other_nodes_post_during_the_trim_are_kept) {
    // A long log makes each rewrite take a while, so appends fall inside it.
    std::string filler;
    // All filler lines carry today's date, so the trim keeps every one of them and has to copy the
    // whole log each time.
    for (int i = 0; i < 5000; i++) filler += std::to_string(plat_today()) + " filler line " + std::to_string(i) + "\n";
    ASSERT_TRUE(write_file_bytes(dir->file(fn_news), std::vector<unsigned char>(filler.begin(), filler.end())));
    db_close();
    constexpr int writers = 3, lines_each = 500;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> kids;
    for (int w = 0; w < writers; w++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(gate[1]);
            char c;
            (void)!read(gate[0], &c, 1);
            if (db_open(dir->path.c_str()) != 0) _exit(2);
            for (int i = 0; i < lines_each; i++) {
                news_add("writer %d line %d", w, i);
                // The pauses spread each writer's 500 lines over a longer time, so that some fall
                // within a rewrite and some between two.
                if (i % 5 == 0) plat_sleep(1);
            }
            db_close();
            _exit(0);
        }
        kids.push_back(pid);
    }
    // Opened after the forks, so the writers do not share this process's open game. The gate is
    // closed after that, which lets the writers start when the passes can start too.
    ASSERT_EQ(db_open(dir->path.c_str()), 0);
    close(gate[0]);
    close(gate[1]);
    // Forced passes, one after another, for as long as any writer is still busy.
    int passes = 0;
    for (size_t done = 0; done < kids.size(); passes++) {
        maintenance_run(1);
        for (pid_t& pid : kids) {
            int status = 0;
            // WNOHANG only asks whether the writer has ended, so the passes go on while it works.
            // A writer that has ended is set to -1, and the test for pid > 0 keeps that value away
            // from waitpid, where it would mean any child.
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                pid = -1;
                done++;
            }
        }
    }
    EXPECT_GT(passes, 1);
    std::set<std::string> seen;
    std::istringstream in(news());
    for (std::string line; std::getline(in, line);)
        if (line.find(" writer ") != std::string::npos) seen.insert(line.substr(9));
    EXPECT_EQ(seen.size(), static_cast<size_t>(writers * lines_each));
}

}  // namespace

TEST_F(maint_game, the_command_line_pass_shows_its_stages_and_sums_up_what_it_did) {
    edit([] {
        db.hdr.inactive_days = 30;
        trader(0, "Stays", 1);
        trader(1, "Gone", 40);
        // Sector 2 has the one port that counts as restocked in the summary; the StarDock in
        // sector 3 must not raise that number to 2.
        db.sectors[2].port_class = 1;
        db.sectors[3].port_class = 9;  // the StarDock is not restocked
    });
    db_close();
    std::string out, err;
    ASSERT_EQ(run_zq64({"DATA=" + dir->path, "MAINT"}, &out, &err), 0) << err;
    // Every line starts with the local date and time, for a log appended nightly.
    const std::regex stamp("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ");
    std::string unstamped;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        // Takes the stamp off, because the time differs from run to run and the remaining text can
        // then be compared exactly.
        unstamped += std::regex_replace(line, stamp, "") + "\n";
    }
    const std::string stages =
        "ZQ64: maintenance: traders...\n"
        "ZQ64: maintenance: ports...\n"
        "ZQ64: maintenance: planets...\n"
        "ZQ64: maintenance: non-player traders...\n"
        "ZQ64: maintenance: daily log...\n"
        "ZQ64: maintenance: writing the game files...\n"
        "ZQ64: maintenance: 20 sectors, 1 ports restocked, 1 traders kept, 1 removed, 0 planets, ";
    // This has to be an ASSERT: if the output were shorter than the expected text, the substr that
    // follows would start past the end and throw. The stages must appear in this order, with the
    // files written last.
    ASSERT_EQ(unstamped.substr(0, stages.size()), stages) << out;
    // What follows the counts is the time the pass took, which no test can know beforehand, so its
    // form alone is checked.
    EXPECT_TRUE(std::regex_match(unstamped.substr(stages.size()),
                                 std::regex("[0-9]+\\.[0-9]{2} s\\.\nZQ64: maintenance complete\\.\n")))
        << out;
}

TEST_F(maint_game, a_due_only_pass_from_a_timer_never_doubles_a_day) {
    edit([] { trader(0, "Trader", 1); });
    db_close();
    // Runs the command once and expects exactly one of the two messages. The exit code is 0 either
    // way, so a timer does not see a pass that was not due as a failure.
    auto maint_if_due = [&](bool expect_run) {
        std::string out, err;
        ASSERT_EQ(run_zq64({"DATA=" + dir->path, "MAINT", "--if-due"}, &out, &err), 0) << err;
        EXPECT_EQ(out.find("ZQ64: maintenance complete.") != std::string::npos, expect_run) << out;
        EXPECT_EQ(out.find("today's pass has already run; nothing to do.") != std::string::npos, !expect_run)
            << out;
    };
    maint_if_due(true);  // yesterday's game: due
    maint_if_due(false);  // the timer fires again, or a cron line beside it
    reopen();
    EXPECT_EQ(db.hdr.days_run, 1);

    // A new day whose pass the first caller already ran: the timer adds nothing.
    edit([] { db.hdr.last_maint_day = day_before(1); });
    // The pass a session start makes and the one from the timer go by the same last_maint_day in
    // the header, so whichever comes first settles the day for both.
    maintenance_check();
    EXPECT_EQ(db.hdr.days_run, 2);
    db_close();
    maint_if_due(false);
    reopen();
    // The counter is read from the files again after the command and must still be 2, which shows
    // that the run changed nothing besides saying so.
    EXPECT_EQ(db.hdr.days_run, 2);
}
