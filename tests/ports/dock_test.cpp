// Docking and its menus, the visit's order of deals, and the commerce report for
// the docked trader and for the computer.
#include <regex>

#include "db/sidefiles.h"
#include "ports_fixture.h"

namespace {

using docking = port_game;

TEST_F(docking, no_working_port_or_no_turn_changes_nothing) {
    struct row {
        // Each row must be refused before a key is read: no keys are supplied, and the refusal is
        // the whole output.
        const char* what;
        int8_t port_class;
        uint8_t destroyed;
        int32_t turns;
        const char* expect;
    } rows[] = {
        {"no port", -1, 0, 50, "There is no port in this sector.\n"},
        {"a destroyed port", 1, 1, 50, "There is no port in this sector.\n"},
        {"a damaged class", 12, 0, 50, "There is no port in this sector.\n"},
        {"no turn left", 1, 0, 0, "You don't have enough turns left (need 1, have 0).\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sector_rec& s = port(here, 1, "Trader Joe");
        // The port is built as a valid class 1 and then overwritten field by field, so a row can
        // hold a damaged value such as 12.
        s.port_class = r.port_class;
        s.port_destroyed = r.destroyed;
        s.port_last_docked = 2;
        trader(0, "Ripley", "Nostromo").turns = r.turns;
        // Taken after the row's turns are set, so the byte comparison below catches a change to
        // any field, a turn taken or a port counted among them.
        const player_rec before = me_rec();
        EXPECT_EQ(play("", cmd_port), r.expect);
        EXPECT_EQ(memcmp(&me_rec(), &before, sizeof before), 0);
        EXPECT_EQ(sec().port_last_docked, 2);
    }
}

TEST_F(docking, docking_takes_a_turn_and_logs_the_trader_in_the_files) {
    sec().port_last_docked = 2;
    me_rec().ports_traded = 7;
    // Puts the changed numbers into the files before docking, so that what is read back after the
    // reopening differs from them only by the docking.
    save();
    EXPECT_EQ(play("Q", cmd_port),
              "\nDocking at Trader Joe...  (one turn used)\n\n"
              "<T> Trade at this Port\n"
              "<A> Attack this Port\n"
              "<Q> Quit, nevermind\n"
              "Enter your choice [T] ? Q");
    // Docking overwrites the port's log with this trader's number, so the one who was there
    // before, 2, is kept here for the report.
    EXPECT_EQ(prev_docked, 2);
    // Closing and opening again drops what is in memory; the values below are therefore those the
    // docking wrote to the files.
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_EQ(me_rec().turns, 49);
    EXPECT_EQ(me_rec().ports_traded, 8);
    // The log holds the trader's slot plus one, so slot 0 is logged as 1 and 0 is left to mean
    // nobody.
    EXPECT_EQ(sec().port_last_docked, 1);
}

TEST_F(docking, each_kind_of_port_offers_its_own_menu) {
    // The fixture's trader carries more holds than his hull takes: the next costs 1,250.
    const char* shop_menu =
        "\nTrader Joe - commodities and equipment\n"
        "<A> Cargo holds    1,250 cr each  (you have 100 of 75 max)\n"
        "<B> Fighters         200 cr each  (you have 0 of 2,500 max)\n"
        "<C> Shields          150 cr each  (you have 0 of 400 max)\n"
        "<Q> Leave              You have 10,000 credits.\n"
        "Which item? Q\n";
    struct row {
        const char* what;
        int8_t port_class;
        // Below 0 is evil. The first two rows mark the border: at 0 the Rob line is missing, at -1
        // it is there.
        int32_t alignment;
        // A key the menu does not offer is passed over without an echo: in "RQ" the good trader's
        // R leaves no trace and Q answers, while for the evil trader R is taken and Q answers the
        // next question. The x in "xTQ" is dropped in the same way.
        const char* keys;
        std::string expect;  // what follows the docking line
    } rows[] = {
        {"a good trader cannot rob", 1, 0, "RQ",
         "\n<T> Trade at this Port\n<A> Attack this Port\n<Q> Quit, nevermind\nEnter your choice [T] ? Q"},
        {"an evil trader may rob", 1, -1, "RQ",
         "\n<T> Trade at this Port\n<R> Rob this Port\n<A> Attack this Port\n<Q> Quit, nevermind\n"
         "Enter your choice [T] ? R\nDo you want to rob (C)redits or steal (P)roduct? Q\n"},
        {"attack", 3, 5, "A",
         "\n<T> Trade at this Port\n<A> Attack this Port\n<Q> Quit, nevermind\n"
         "Enter your choice [T] ? A\nThe Federation would never allow that here.\n"},
        {"the Class 0 shop opens at once", 0, 0, "Q", shop_menu},
        {"the StarDock hub", 9, 0, "SQ",
         "<S> Enter the StarDock   <T> Buy holds, fighters, shields   <Q> Leave\n"
         "Your choice? S\n<< StarDock >>\n"
         "<H> Stellar Hardware Emporium   <S> Federation Shipyards\n"
         "<G> 2nd National Galactic Bank  <P> Federal Space Police HQ\n"
         "<T> The Lost Trader's Tavern    <C> The CinePlex Videon Theatres\n"
         "<Q> Return to your ship\nStarDock command? Q\n"},
        {"the StarDock's shop", 9, 0, "xTQ",
         "<S> Enter the StarDock   <T> Buy holds, fighters, shields   <Q> Leave\n"
         "Your choice? T" + std::string(shop_menu)},
        {"leaving the StarDock", 9, 0, "\r",
         "<S> Enter the StarDock   <T> Buy holds, fighters, shields   <Q> Leave\nYour choice? "},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Port and trader are built anew for each row, because each docking costs a turn and
        // rewrites the port's log.
        port(here, r.port_class, "Trader Joe");
        trader(0, "Ripley", "Nostromo").alignment = r.alignment;
        std::string seen = play(r.keys, cmd_port);
        EXPECT_EQ(seen, std::string("\nDocking at Trader Joe...  (one turn used)\n") + r.expect);
    }
}

TEST_F(docking, trade_or_enter_starts_the_visit) {
    // The first key answers the docking menu, where Enter stands for the default T; 0 and Enter
    // then turn down the deal that the visit offers.
    for (const char* key : {"T0\r", "\r0\r"}) {
        trader(0, "Ripley", "Nostromo");
        std::string seen = play(key, cmd_port);
        EXPECT_NE(seen.find("Commerce report for Trader Joe"), std::string::npos) << seen;
        EXPECT_NE(seen.find("\nYou have finished trading here.\n"), std::string::npos) << seen;
    }
}

using visit = port_game;

TEST_F(visit, sales_come_first_and_pay_for_the_purchases) {
    player_rec& p = me_rec();
    // With no credits at the start the order decides the result: if equipment were offered first,
    // the trader could not afford a single unit.
    p.credits = 0;
    p.cargo[0] = 50;
    p.cargo[1] = 20;
    // Fuel ore 50 x 35 = 1,750 and organics 20 x 56 = 1,120 buy 2,870 / 49 = 58 equipment.
    std::string seen = play("\r\r\r\r\r\r", [] { trade_session(here); });
    // Each of the three deals takes two of the six Enter keys, one for the suggested quantity and
    // one for the port's opening offer. The positions of the prompts in the output then give the
    // order of the deals.
    size_t ore = seen.find("How many holds of Fuel Ore do you want to sell [50]?");
    size_t org = seen.find("How many holds of Organics do you want to sell [20]?");
    size_t equ = seen.find("How many holds of Equipment do you want to buy [58]?");
    ASSERT_NE(ore, std::string::npos) << seen;
    ASSERT_NE(org, std::string::npos) << seen;
    ASSERT_NE(equ, std::string::npos) << seen;
    EXPECT_LT(ore, org);
    EXPECT_LT(org, equ);
    EXPECT_LT(seen.find("Commerce report"), ore);
    // 58 units cost 58 x 49 = 2,842 of the 2,870 credits, which leaves 28, and they fill 58 of the
    // 100 holds, which leaves 42.
    EXPECT_TRUE(seen.ends_with("You have 28 credits and 42 empty cargo holds.\n\nYou have finished trading here.\n"))
        << seen;
    EXPECT_EQ(p.cargo[0], 0);
    EXPECT_EQ(p.cargo[1], 0);
    EXPECT_EQ(p.cargo[2], 58);
}

TEST_F(visit, nothing_to_sell_and_no_room_to_buy_is_only_the_report) {
    port(here, 6, "Trader Joe");  // buys fuel ore only
    // Both reasons for silence are needed: there is no fuel ore aboard to sell, and full holds
    // rule out a purchase of what the port sells. The organics cannot be sold here, so no room can
    // be made.
    me_rec().cargo[1] = 100;     // organics fill every hold
    std::string seen = play("", [] { trade_session(here); });
    EXPECT_EQ(seen.find("How many"), std::string::npos) << seen;
    // The report ends with a blank line and the closing message brings its own line break, hence
    // three in a row.
    EXPECT_TRUE(seen.ends_with("empty cargo holds.\n\n\nYou have finished trading here.\n")) << seen;
}

using report = port_game;

TEST_F(report, reads_exactly_so) {
    db.hdr.days_run = 800;
    sector_rec& s = sec();
    // 250 of a capacity of 1,000 gives the 25% in the report, while the untouched fuel ore stands
    // at 100%.
    s.port_stock[1] = 250;
    s.port_stock[2] = 7;
    // A capacity of zero must not be divided by; the report shows 0% even though 7 units are in
    // stock.
    s.port_max[2] = 0;  // no capacity: 0 %
    s.port_last_docked = 2;
    // The last docker has moved to another sector: the log goes by his number, not by who is
    // present.
    trader(1, "Dallas", "Narcissus").sector = 9;
    player_rec& p = me_rec();
    p.cargo[0] = 50;
    // 50 and 3 units aboard take 53 of the 100 holds and leave the 47 that the last line reports.
    p.cargo[2] = 3;
    p.credits = 12345;
    std::string seen = play("", [] { port_report(here); });
    std::smatch m;
    // The pattern takes any digits for the time, the day and the month but fixes the year. What
    // follows the matched heading is compared character by character.
    ASSERT_TRUE(std::regex_search(
        seen, m, std::regex(R"(^\nCommerce report for Trader Joe: \d\d:\d\d:\d\d (\d\d)/(\d\d)/2004\n\n)")))
        << seen;
    EXPECT_EQ(seen.substr(m.length()),
              "-=-=-        Docking Log        -=-=-\n"
              "Last ship to dock: Narcissus.\n\n"
              " Items     Status  Trading % of max OnBoard\n"
              " -----     ------  ------- -------- -------\n"
              "Fuel Ore   Buying    1,000     100%      50\n"
              "Organics   Buying      250      25%       0\n"
              "Equipment  Selling       7       0%       3\n"
              "\nYou have 12,345 credits and 47 empty cargo holds.\n\n");
}

TEST_F(report, the_docking_log_names_who_docked_before) {
    trader(1, "Dallas", "Narcissus");
    trader(2, "Lambert", "Corvette");
    // 3 is the trader in slot 2, so this port's log names the Corvette and can be told apart from
    // the log of the port here.
    port(6, 2, "Far Point").port_last_docked = 3;
    struct row {
        const char* what;
        // A trader's number, slot plus one. 99 and -1 must be caught before they are used as an
        // index, and 4 points to slot 3, which is inside the table but was not filled here; all of
        // them read as nobody.
        int32_t last_docked;
        const char* expect;
    } rows[] = {
        {"nobody", 0, "No ships have docked here recently."},
        {"a number past the trader table", 99, "No ships have docked here recently."},
        {"a negative number", -1, "No ships have docked here recently."},
        {"an empty slot", 4, "No ships have docked here recently."},
        {"another trader", 2, "Last ship to dock: Narcissus."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sec().port_last_docked = r.last_docked;
        EXPECT_NE(play("", [] { port_report(here); }).find(r.expect), std::string::npos);
    }

    // Docked, the trader sees the ship before his own; another port shows its own last docker.
    sec().port_last_docked = 2;
    // The docking sets the log to this trader's own number, yet the report has to name the ship
    // that was there before him.
    std::string seen = play("T0\r", cmd_port);
    EXPECT_EQ(sec().port_last_docked, 1);
    EXPECT_NE(seen.find("Last ship to dock: Narcissus."), std::string::npos) << seen;
    // The visit is over but the trader is still in the sector, so a later report keeps naming the
    // earlier ship.
    EXPECT_NE(play("", [] { port_report(here); }).find("Last ship to dock: Narcissus."), std::string::npos);
    EXPECT_NE(play("", [] { port_report(6); }).find("Last ship to dock: Corvette."), std::string::npos);
    // Once he flies on, the port he left and the one he reaches each show their own log.
    me_rec().sector = 6;
    EXPECT_NE(play("", [] { port_report(6); }).find("Last ship to dock: Corvette."), std::string::npos);
    // Seen from another sector, the port's log is read as it stands, and it names his own ship as
    // the last one.
    EXPECT_NE(play("", [] { port_report(here); }).find("Last ship to dock: Nostromo."), std::string::npos);
    // A trader docking after him replaces him in the log.
    me_rec().sector = here;
    sec().port_last_docked = 3;
    // The remembered earlier docker, 2, counts only while the log still names this trader. Now
    // that it says 3, the log itself is shown.
    EXPECT_NE(play("", [] { port_report(here); }).find("Last ship to dock: Corvette."), std::string::npos);
}

TEST_F(report, the_computer_reports_only_trading_ports_the_trader_knows) {
    port(6, 0, "Class Zero");
    port(7, 9, "StarDock");
    port(8, 2, "Ruined").port_destroyed = 1;
    port(9, 3, "Known Port");
    port(10, 4, "Unknown Port");
    // Marks sector 9 as explored for the trader in slot 0. Sectors 6, 7, 8 and 10 stay unexplored.
    expl_set(0, 9);
    struct row {
        // Sectors 6, 7 and 8 are as unexplored as 10 but get the other answer: whether there is a
        // trading port is decided before whether the trader knows it. The numbers 0, 21 and -3 are
        // turned away like a sector without a port.
        int32_t sector;
        const char* expect;  // the start of what is shown
    } rows[] = {
        {0, "There is no trading port there.\n"},
        {21, "There is no trading port there.\n"},
        {-3, "There is no trading port there.\n"},
        {4, "There is no trading port there.\n"},
        {6, "There is no trading port there.\n"},
        {7, "There is no trading port there.\n"},
        {8, "There is no trading port there.\n"},
        {10, "You have never visited that sector; the computer has no data.\n"},
        {9, "\nCommerce report for Known Port"},
        {here, "\nCommerce report for Trader Joe"},  // never marked explored, but he is there
    };
    for (const row& r : rows) {
        std::string seen = play("", [&] { comp_port_report(r.sector); });
        EXPECT_TRUE(seen.starts_with(r.expect)) << r.sector << ": " << seen;
        // A refusal has to be the entire output. A report, which begins with a line break, is
        // checked only by its heading.
        if (r.expect[0] != '\n') {
            EXPECT_EQ(seen, r.expect);
        }
    }
}

}  // namespace
