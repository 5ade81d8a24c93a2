// Two nodes, each a process of its own, trading at the same port at the same time
// for more than it holds: every unit and every credit is accounted for afterwards.
// And the port economy through the real door: a robbery, a port destroyed under a
// trader docked there and rebuilt by a planet owner, and a Class 0 shop that sells
// up to the hull's maximum.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "db/db.h"
#include "platform/platform.h"
#include "ports/ports.h"
#include "rules/rules.h"
#include "session/session.h"
#include "support/door_game.h"
#include "support/other_node.h"
#include "support/screen_capture.h"
#include "support/temp_game.h"
#include "term/term.h"

namespace {

constexpr int32_t here = 5;
constexpr int32_t port_demand = 150;    // fuel ore the port still buys
constexpr int32_t port_supply = 150;    // equipment it sells
constexpr int32_t port_vault = 10000000;
constexpr int32_t start_ore = 200;
constexpr int32_t start_credits = 1000000;
constexpr int rounds = 20;              // each node tries 20 x 10 units of each: 400 wanted, 150 there

// The caller of one node: answers every prompt as it appears, 10 units to each
// quantity and the port's own offer to each price, after a short think so the
// other node gets in between.
void answer_prompts(int fd, std::atomic<bool>& done, unsigned seed) {
    std::string screen;
    size_t answered = 0;
    while (!done) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return;
        screen.append(buf, static_cast<size_t>(n));
        if (screen.size() <= answered || !screen.ends_with("? ")) continue;
        answered = screen.size();
        seed = seed * 1103515245 + 12345;
        usleep((seed >> 16) % 2000);
        size_t line = screen.rfind('\n');
        const char* keys = screen.find("How many holds", line == std::string::npos ? 0 : line) != std::string::npos
                               ? "10\r"
                               : "\r";
        if (write(fd, keys, strlen(keys)) < 0) return;
    }
}

// One node: opens the game, waits for the start signal, then trades `rounds`
// times: sells 10 fuel ore, buys 10 equipment. Returns the exit code.
int trading_node(const std::string& dir, int idx, int start_fd) {
    if (db_open(dir.c_str()) != 0) return 10;
    screen_capture link;  // this node's caller, answered by a thread
    if (!link.ok) return 11;
    start_test_terminal(term_cfg{0, 24, 0, 10, 0});
    me = idx;
    rnd_seed(static_cast<uint32_t>(idx + 1));

    char go;
    if (read(start_fd, &go, 1) != 0) return 12;
    std::atomic<bool> done{false};
    std::thread caller(answer_prompts, link.caller_fd, std::ref(done), static_cast<unsigned>(idx * 7919 + 1));
    int rc = 0;
    try {
        for (int i = 0; i < rounds; i++) {
            trade_commodity(here, 0, 1);
            trade_commodity(here, 2, 0);
        }
    } catch (const t_bail_out&) {
        rc = 13;
    }
    done = true;
    caller.join();
    db_close();
    return rc;
}

TEST(two_nodes, trading_at_one_port_at_once_creates_and_loses_nothing) {
    temp_game_dir dir;
    ASSERT_EQ(make_small_game(dir.path), 0);
    db_lock();
    sector_rec& s = db.sectors[here];
    s.port_class = 1;  // buys fuel ore, sells equipment
    str_ncpy(s.port_name, "Crowded Port", sizeof s.port_name);
    s.port_stock[0] = port_demand;
    s.port_stock[2] = port_supply;
    for (int c = 0; c < ncomm; c++) s.port_max[c] = 1000;
    s.port_credits = port_vault;
    db_dirty_sec(here);
    for (int i = 0; i < 2; i++) {
        player_rec& p = db.players[i];
        p.in_use = 1;
        p.alias[0] = static_cast<char>('A' + i);
        p.ship_type = 1;
        p.sector = here;
        p.holds = 1000;
        p.cargo[0] = start_ore;
        p.credits = start_credits;
        db_dirty_pl(i);
    }
    db_unlock();
    db_close();

    ASSERT_NO_FATAL_FAILURE(
        run_nodes_at_once(2, [&](int i, int start_fd) { return trading_node(dir.path, i, start_fd); }));

    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    const sector_rec& t = db.sectors[here];
    int64_t ore = 0, equipment = 0, credits = 0, experience = 0;
    for (int i = 0; i < 2; i++) {
        const player_rec& p = db.players[i];
        EXPECT_GE(holds_free(p), 0);
        EXPECT_GE(p.credits, 0);
        ore += p.cargo[0];
        equipment += p.cargo[2];
        credits += p.credits;
        experience += p.experience;
    }
    // Every unit the port had changed hands exactly once, in deals of 10.
    EXPECT_EQ(t.port_stock[0], 0);
    EXPECT_EQ(t.port_stock[2], 0);
    EXPECT_EQ(ore, 2 * start_ore - port_demand);
    EXPECT_EQ(equipment, port_supply);
    // Each deal of 10 units at the port's price taught its trader 1 point: 30 deals.
    EXPECT_EQ(experience, (port_demand + port_supply) / 10);
    // What the traders gained the vault lost, and the other way round.
    EXPECT_EQ(credits - 2 * int64_t{start_credits}, int64_t{port_vault} - t.port_credits);
    EXPECT_TRUE(t.port_last_docked == 1 || t.port_last_docked == 2) << t.port_last_docked;
    db_close();
}

// ---- Through the real door --------------------------------------------------

// The first sector beyond FedSpace with no planet: where a test lays out its port.
int32_t open_sector(const door_game& g) {
    int32_t found = 0;
    g.read([&] {
        int list[4];
        for (int32_t s = 11; s <= db.hdr.num_sectors && !found; s++)
            if (!in_fedspace(s) && sector_planets(s, list, 4) == 0) found = s;
    });
    EXPECT_NE(found, 0);
    return found;
}

// Lays out a port of the class in the sector: full stock, a vault of 50,000.
void lay_port(int32_t sector, int8_t port_class, const char* name, int32_t defence) {
    sector_rec& s = db.sectors[sector];
    s.port_class = port_class;
    s.port_destroyed = 0;
    str_ncpy(s.port_name, name, sizeof s.port_name);
    for (int c = 0; c < ncomm; c++) s.port_stock[c] = s.port_max[c] = 1000;
    s.port_credits = 50000;
    s.port_fighters = defence;
    s.port_last_docked = 0;
    db_dirty_sec(sector);
}

sector_rec sector_at(const door_game& g, int32_t sector) {
    sector_rec r{};
    g.read([&] { r = db.sectors[sector]; });
    return r;
}

player_rec trader_at(const door_game& g, int idx) {
    player_rec p{};
    g.read([&] { p = db.players[idx]; });
    return p;
}

TEST(port_door, an_evil_trader_robs_a_port) {
    door_game g;
    {
        door_caller c;
        door_register(c, g, "Robber", 1);
        door_quit(c);
    }
    const int32_t where = open_sector(g);
    g.edit([&] {
        lay_port(where, 1, "Easy Mark", 1000);
        player_rec& p = db.players[0];
        p.sector = p.prev_sector = where;
        p.alignment = -500;
        p.experience = 0;
        p.credits = 10000;
        db_dirty_pl(0);
    });
    door_caller c;
    door_start(c, g, "Robber", 1);
    door_to_prompt(c);

    // 4,000 credits with no experience: always caught.
    door_type(c, "P");
    ASSERT_TRUE(door_see(c, "Docking at Easy Mark...  (one turn used)\n\n"
                            "<T> Trade at this Port\n"
                            "<R> Rob this Port\n"
                            "<A> Attack this Port\n"
                            "<Q> Quit, nevermind\n"
                            "Enter your choice [T] ? "))
        << c.screen();
    door_type(c, "R");
    ASSERT_TRUE(door_see(c, "R\nDo you want to rob (C)redits or steal (P)roduct? ")) << c.screen();
    door_type(c, "C");
    ASSERT_TRUE(door_see(c, "C\nThe port has about 50,000 credits in its vault.\nHow much do you want to grab? "))
        << c.screen();
    door_type(c, "4000\r");
    ASSERT_TRUE(door_see(c, "4000\nBusted!  Port security confiscates 5,000 credits.\n"
                            "and you lose 5 experience points.\n"))
        << c.screen();
    ASSERT_TRUE(door_see(c, "(?=Help)? ")) << c.screen();
    player_rec p = trader_at(g, 0);
    EXPECT_EQ(p.credits, 5000);
    EXPECT_EQ(sector_at(g, where).port_credits, 50000);

    // 100 credits: the floor of the risk, 8 in 100; either way the files agree with the screen.
    door_type(c, "PRC");
    ASSERT_TRUE(door_see(c, "How much do you want to grab? ")) << c.screen();
    door_type(c, "100\r");
    ASSERT_TRUE(door_see(c, "100\n")) << c.screen();
    ASSERT_TRUE(door_see(c, "(?=Help)? ")) << c.screen();
    const std::string told = c.node.out;
    p = trader_at(g, 0);
    const sector_rec s = sector_at(g, where);
    if (strip_ansi(told).find("Success!  You slip away with 100 credits.\n"
                              "For that your alignment went down by 5 points.\n"
                              "and you receive 2 experience points.\n") != std::string::npos) {
        EXPECT_EQ(p.credits, 5100);
        EXPECT_EQ(s.port_credits, 49900);
        EXPECT_EQ(p.alignment, -505);
    } else {
        EXPECT_NE(strip_ansi(told).find("Busted!  Port security confiscates 2,500 credits.\n"), std::string::npos)
            << strip_ansi(told);
        EXPECT_EQ(p.credits, 2500);
        EXPECT_EQ(s.port_credits, 50000);
    }
    door_quit(c);
}

TEST(port_door, a_port_destroyed_under_a_docked_trader_is_rebuilt_by_a_planet_owner) {
    door_game g;
    {
        door_caller a, b;
        door_register(a, g, "Builder", 1);
        door_quit(a);
        door_register(b, g, "Merchant", 2);
        door_quit(b);
    }
    const int32_t where = open_sector(g);
    int32_t regen = 0;
    g.edit([&] {
        regen = db.hdr.port_regen_percent;
        lay_port(where, 2, "Old Glory", 10);  // buys fuel ore
        player_rec& builder = db.players[0];
        builder.sector = builder.prev_sector = where;
        builder.fighters = 1000;
        builder.credits = 150000;
        builder.experience = 0;
        builder.alignment = 0;
        player_rec& merchant = db.players[1];
        merchant.sector = merchant.prev_sector = where;
        merchant.cargo[0] = 10;
        merchant.credits = 1000;
        db_dirty_pl(0);
        db_dirty_pl(1);
        planet_rec& w = db.planets[0];
        w = planet_rec{};
        w.in_use = 1;
        w.sector = where;
        w.owner = 1;  // the builder's
        str_ncpy(w.name, "Homestead", sizeof w.name);
        db_dirty_pn(0);
    });

    door_caller builder, merchant;
    door_start(merchant, g, "Merchant", 2);
    door_to_prompt(merchant);
    door_start(builder, g, "Builder", 1);
    door_to_prompt(builder);

    // The merchant docks and names his price for his ore...
    door_type(merchant, "PT");
    ASSERT_TRUE(door_see(merchant, "How many holds of Fuel Ore do you want to sell [10]? ")) << merchant.screen();
    door_type(merchant, "\r");
    ASSERT_TRUE(door_see(merchant, "Your offer [")) << merchant.screen();
    ASSERT_TRUE(door_see(merchant, "] ? ")) << merchant.screen();

    // ... while the builder's fighters bring the port down: 1,000 against 10 always win.
    door_type(builder, "PA");
    ASSERT_TRUE(door_see(builder, "A\nPort defences estimated at 10 fighters.\n"
                                  "How many fighters do you commit? [1,000] "))
        << builder.screen();
    door_type(builder, "\r");
    ASSERT_TRUE(door_see(builder, "\nThe port's defences collapse!  You lose 10 fighters and loot 25,000 credits.\n"
                                  "Old Glory erupts in a ball of flame.\n"
                                  "For that your alignment went down by 50 points.\n"
                                  "and you receive 50 experience points.\n"))
        << builder.screen();
    ASSERT_TRUE(door_see(builder, "(?=Help)? ")) << builder.screen();

    // The merchant's deal is with a port that no longer exists.
    door_type(merchant, "\r");
    ASSERT_TRUE(door_see(merchant, "\nThe deal fell through.\n\nYou have finished trading here.\n")) << merchant.screen();
    ASSERT_TRUE(door_see(merchant, "(?=Help)? ")) << merchant.screen();
    door_type(merchant, "P");
    ASSERT_TRUE(door_see(merchant, "P\nThere is no port in this sector.\n")) << merchant.screen();
    door_quit(merchant);
    EXPECT_EQ(trader_at(g, 1).cargo[0], 10);
    EXPECT_EQ(trader_at(g, 1).credits, 1000);
    {
        const sector_rec s = sector_at(g, where);
        EXPECT_EQ(s.port_destroyed, 1);
        EXPECT_EQ(s.port_credits, 0);
        EXPECT_EQ(s.port_stock[0], 1000);  // nothing was sold to the ruin
    }
    // The sector screen shows the ruin.
    door_type(builder, "D");
    ASSERT_TRUE(door_see(builder, "Old Glory (destroyed)")) << builder.screen();
    ASSERT_TRUE(door_see(builder, "(?=Help)? ")) << builder.screen();

    // The ruin lies idle overnight: no credits, no defences grow back.
    door_quit(builder);
    g.maintenance();
    {
        const sector_rec s = sector_at(g, where);
        EXPECT_EQ(s.port_destroyed, 1);
        EXPECT_EQ(s.port_credits, 0);
        EXPECT_EQ(s.port_fighters, 0);
    }

    // The planet's owner builds a Class 5 port in its place.
    door_caller again;
    door_start(again, g, "Builder", 1);
    door_to_prompt(again);
    door_type(again, "O");
    ASSERT_TRUE(door_see(again, "O\n\nStarport Construction\n"
                                "A new port costs 100,000 credits.  Classes:\n"
                                "  1 BBS  2 BSB  3 SBB  4 SSB\n"
                                "  5 SBS  6 BSS  7 SSS  8 BBB\n"
                                "Build which class (1-8)? "))
        << again.screen();
    door_type(again, "5");
    ASSERT_TRUE(door_see(again, "5\n")) << again.screen();
    ASSERT_TRUE(door_see(again, " opens for business!\nand you receive 100 experience points.\n")) << again.screen();
    ASSERT_TRUE(door_see(again, "(?=Help)? ")) << again.screen();
    const sector_rec built = sector_at(g, where);
    EXPECT_EQ(built.port_class, 5);
    EXPECT_EQ(built.port_destroyed, 0);
    EXPECT_EQ(trader_at(g, 0).credits, 150000 + 25000 - 100000);
    // It docks like any port, under its new name.
    door_type(again, "P");
    ASSERT_TRUE(door_see(again, "Docking at " + field_str(built.port_name) + "...  (one turn used)\n")) << again.screen();
    ASSERT_TRUE(door_see(again, "Enter your choice [T] ? ")) << again.screen();
    door_type(again, "Q");
    door_quit(again);

    // And it grows like any port overnight.
    g.maintenance();
    const sector_rec next_day = sector_at(g, where);
    EXPECT_EQ(next_day.port_credits, 6000);
    EXPECT_EQ(next_day.port_fighters, 1250);
    EXPECT_EQ(next_day.port_stock[0], std::min(1000, 500 + 1000 * regen / 100 + 1));
}

TEST(port_door, holds_and_fighters_from_a_class_0_port_until_the_hull_is_full) {
    door_game g;
    {
        door_caller c;
        door_register(c, g, "Outfitter", 1);
        door_quit(c);
    }
    const int32_t where = open_sector(g);
    g.edit([&] {
        lay_port(where, 0, "Sol Outfitters", 0);
        player_rec& p = db.players[0];
        p.sector = p.prev_sector = where;
        p.ship_type = 1;  // a Merchant Cruiser: 75 holds and 2,500 fighters at most
        p.holds = 20;
        for (int32_t& c : p.cargo) c = 0;
        p.colonists = 0;
        p.fighters = 0;
        p.shields = 0;
        p.credits = 1000000;
        db_dirty_pl(0);
    });
    door_caller c;
    door_start(c, g, "Outfitter", 1);
    door_to_prompt(c);
    door_type(c, "P");
    ASSERT_TRUE(door_see(c, "Docking at Sol Outfitters...  (one turn used)\n"
                            "\nSol Outfitters - commodities and equipment\n"
                            "<A> Cargo holds      450 cr each  (you have 20 of 75 max)\n"
                            "<B> Fighters         200 cr each  (you have 0 of 2,500 max)\n"
                            "<C> Shields          150 cr each  (you have 0 of 400 max)\n"
                            "<Q> Leave              You have 1,000,000 credits.\n"
                            "Which item? "))
        << c.screen();
    // 55 holds at 450, 460 ... 990: 39,600 credits.
    door_type(c, "A");
    ASSERT_TRUE(door_see(c, "A\nHow many holds do you want to buy [55]? ")) << c.screen();
    door_type(c, "\r");
    ASSERT_TRUE(door_see(c, "\n55 holds installed for 39,600 credits.\n"
                            "\nSol Outfitters - commodities and equipment\n"
                            "<A> Cargo holds    1,000 cr each  (you have 75 of 75 max)\n"))
        << c.screen();
    door_type(c, "A");
    ASSERT_TRUE(door_see(c, "A\nHow many holds do you want to buy [0]? ")) << c.screen();
    door_type(c, "1\r");
    ASSERT_TRUE(door_see(c, "1\nYou can't add that many.\n")) << c.screen();
    door_type(c, "B");
    ASSERT_TRUE(door_see(c, "B\nHow many fighters do you want [2,500]? ")) << c.screen();
    door_type(c, "\r");
    ASSERT_TRUE(door_see(c, "<B> Fighters         200 cr each  (you have 2,500 of 2,500 max)\n")) << c.screen();
    ASSERT_TRUE(door_see(c, "You have 460,400 credits.\nWhich item? ")) << c.screen();
    door_type(c, "B");
    ASSERT_TRUE(door_see(c, "B\nHow many fighters do you want [0]? ")) << c.screen();
    door_type(c, "1\r");
    ASSERT_TRUE(door_see(c, "1\nYou can't take that many.\n")) << c.screen();
    ASSERT_TRUE(door_see(c, "Which item? ")) << c.screen();
    door_type(c, "Q");
    ASSERT_TRUE(door_see(c, "Q\n")) << c.screen();
    ASSERT_TRUE(door_see(c, "(?=Help)? ")) << c.screen();
    door_quit(c);
    const player_rec p = trader_at(g, 0);
    EXPECT_EQ(p.holds, 75);
    EXPECT_EQ(p.fighters, 2500);
    EXPECT_EQ(p.credits, 1000000 - 39600 - 500000);
}

}  // namespace
