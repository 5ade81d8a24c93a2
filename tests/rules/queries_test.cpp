// The shared queries over a small game: owners, presence, cargo and value,
// finding traders, planets in a sector, port prices, warps, turns, and numbers
// from damaged records that point outside their tables.
#include "rules_fixture.h"

using queries = small_game;

// Checks what the ship table must hold for the code that reads it by index: a hull never starts
// with more holds than it can carry, no warp is free, and no description is null. The two names
// pin the first and last rows, so a row added at either end shows up here.
TEST(tables, ship_rows_are_sane) {
    EXPECT_STREQ(ships[0].name, "Escape Pod");
    EXPECT_STREQ(ships[nships - 1].name, "Taurean Mule");
    for (int t = 0; t < nships; t++) {
        EXPECT_LE(ships[t].init_holds, ships[t].max_holds) << ships[t].name;
        EXPECT_GT(ships[t].turns_per_warp, 0) << ships[t].name;
        EXPECT_NE(ships[t].desc, nullptr);
    }
    EXPECT_EQ(ptypes[6].letter, 'C');
    EXPECT_EQ(cit_req[6][4], 9);
}

// Lookups that return a row give null for a bad index, so their callers must test the result.
// port_code gives an empty string instead, which can go straight into a message. Both ends are
// tried: -1, and the first index past the last row.
TEST(tables, checked_lookups_refuse_rows_outside_the_table) {
    EXPECT_EQ(ship_of(-1), nullptr);
    EXPECT_EQ(ship_of(nships), nullptr);
    EXPECT_EQ(ship_of(15), &ships[15]);
    EXPECT_EQ(ptype_of(7), nullptr);
    EXPECT_EQ(ptype_of(255), nullptr);
    EXPECT_EQ(ptype_of(0), &ptypes[0]);
    EXPECT_STREQ(port_code(-1), "");
    EXPECT_STREQ(port_code(10), "");
    EXPECT_STREQ(port_code(9), "StarDock");
}

// Each string is a port class and each column a commodity, so class 1, "BB-", buys commodities 0
// and 1 but not 2. The comparison is with a bool, so port_buys must return exactly 1 or 0; another
// nonzero value would fail.
TEST(prices, port_buys_by_class_letters) {
    // Expected buys of fuel ore, organics, equipment per class 0..9.
    const char* buys[] = {"---", "BB-", "B-B", "-BB", "--B", "-B-", "B--", "---", "BBB", "---"};
    for (int k = 0; k < nport_classes; k++)
        for (int c = 0; c < ncomm; c++)
            EXPECT_EQ(port_buys(k, c), buys[k][c] == 'B') << "class " << k << " commodity " << c;
    // 127 and -128 are the extremes of a signed byte, as a damaged class field could hold. An
    // unknown class buys nothing, and so does class 8, which buys all three commodities, when the
    // commodity index is bad.
    for (int32_t k : {-1, 10, 127, -128})
        for (int c = 0; c < ncomm; c++) EXPECT_EQ(port_buys(k, c), 0) << k;
    EXPECT_EQ(port_buys(8, -1), 0);
    EXPECT_EQ(port_buys(8, 3), 0);
}

// With selling set, the price falls as the port fills: commodity 0 goes 32, 26, 21 at fill 0, 50
// and 100. With selling clear, the port is the buyer and its stock counts units wanted, so the
// price rises with fill, from 23 to 35.
TEST_F(queries, port_price_follows_how_full_the_port_is) {
    struct {
        int c;
        int32_t stock, max;
        int selling;
        int32_t price;
    } rows[] = {
        {0, 0, 1000, 1, 32},       {0, 500, 1000, 1, 26},     {0, 1000, 1000, 1, 21},
        {0, 0, 1000, 0, 23},       {0, 1000, 1000, 0, 35},    {1, 0, 1000, 1, 51},
        {1, 1000, 1000, 0, 56},    {2, 0, 1000, 1, 76},       {2, 1000, 1000, 1, 49},
        {2, 0, 1000, 0, 57},       {2, 1000, 1000, 0, 84},
        {0, 700, 0, 1, 32},        // no capacity: fill 0
        {0, 5000, 1000, 1, 21},    // overfull: fill capped at 100
        {0, -300, 1000, 1, 32},    // negative stock: fill 0
        {0, INT32_MAX, INT32_MAX, 1, 21},  // stock x 100 does not overflow
        {0, 2000000000, 2100000000, 0, 34},
    };
    sector_rec& s = db.sectors[4];
    // Class 1 buys commodities 0 and 1, yet the rows ask for their selling prices too. The selling
    // argument picks the price curve, not the class letters, so callers must pass the side that
    // fits the port.
    s.port_class = 1;
    for (auto r : rows) {
        s.port_stock[r.c] = r.stock;
        s.port_max[r.c] = r.max;
        EXPECT_EQ(port_price(4, r.c, r.selling), r.price)
            << "commodity " << r.c << " stock " << r.stock << "/" << r.max << " selling " << r.selling;
    }
    // A commodity outside the table costs 0, unlike a sector outside the map, which is priced as
    // an empty port.
    EXPECT_EQ(port_price(4, 3, 1), 0);
    EXPECT_EQ(port_price(4, -1, 0), 0);
}

// Sector 15 is the fixture's StarDock, so it counts as fedspace although it lies beyond sector 10.
// Sector 21 is just past the end of the 20-sector map.
TEST_F(queries, fedspace_is_sectors_one_to_ten_and_the_stardock) {
    struct {
        int32_t sector;
        int fed, dock;
    } rows[] = {{0, 0, 0}, {1, 1, 0}, {10, 1, 0}, {11, 0, 0}, {15, 1, 1}, {-1, 0, 0}, {21, 0, 0}};
    for (auto r : rows) {
        EXPECT_EQ(in_fedspace(r.sector), r.fed) << r.sector;
        EXPECT_EQ(is_dock_sector(r.sector), r.dock) << r.sector;
    }
    // Moving the dock in the header takes effect at once: sector 11, refused in the rows above, is
    // now fedspace.
    db.hdr.stardock_sector = 11;
    EXPECT_EQ(in_fedspace(11), 1);
    db.hdr.stardock_sector = 0;  // no StarDock named: sector 0 still is not one
    EXPECT_EQ(is_dock_sector(0), 0);
}

// A trader's code is his index plus 1, a corporation's is 10000 plus its number, and 20001 is the
// Ferrengi. A trader is friendly to unowned things, to his own code, to his corporation's code and
// to members of that corporation. So code 2 (Ann) is friendly to Zed through corporation 2, but
// not to Bob, who has none.
TEST_F(queries, owners_are_named_and_judged_by_their_code) {
    trader(0, "Zed", 2);
    trader(1, "Ann", 2);
    trader(2, "Bob", 0);
    trader(3, "Cat", 3);
    corp(2, "Star Traders");
    // Slot 4 is free, slot 5 never used; corporation 1 is not in use.
    struct {
        int32_t code;
        const char* name;
        int friendly_to_zed;  // trader index 0, corporation 2
        int friendly_to_bob;  // trader index 2, no corporation
    } rows[] = {
        {0, "nobody", 1, 1},
        {1, "Zed", 1, 0},
        {2, "Ann", 1, 0},
        {3, "Bob", 0, 1},
        {4, "Cat", 0, 0},
        {5, "a departed trader", 0, 0},
        {7, "Rogue Mercenaries", 0, 0},     // beyond max_players
        {9999, "Rogue Mercenaries", 0, 0},
        {10000, "Rogue Mercenaries", 0, 0},
        {10001, "a defunct corporation", 0, 0},
        {10002, "Star Traders (corp)", 1, 0},
        {10005, "a defunct corporation", 0, 0},  // beyond max_corps
        {19999, "a defunct corporation", 0, 0},
        {20000, "Rogue Mercenaries", 0, 0},
        {20001, "the Ferrengi", 0, 0},
        {-7, "Rogue Mercenaries", 0, 0},
        {INT32_MAX, "Rogue Mercenaries", 0, 0},
        {INT32_MIN, "Rogue Mercenaries", 0, 0},
    };
    for (auto r : rows) {
        EXPECT_STREQ(owner_name(r.code), r.name) << r.code;
        EXPECT_EQ(owner_friendly(r.code, 0), r.friendly_to_zed) << r.code;
        EXPECT_EQ(owner_friendly(r.code, 2), r.friendly_to_bob) << r.code;
    }
    // A trader index outside the table is friendly to nobody but "nobody".
    EXPECT_EQ(owner_friendly(0, -1), 1);
    // Code 7 is what index 6 would own if the table went that far, so a bare "code equals index +
    // 1" test would wrongly say yes. The index has to be checked first.
    EXPECT_EQ(owner_friendly(7, 6), 0);
    EXPECT_EQ(owner_friendly(10002, 99), 0);
}

// Two names can stand in one message because successive calls use different buffers. The third
// call reuses the first buffer, so a caller that needs a name for longer must copy it.
TEST_F(queries, owner_names_alternate_between_two_buffers) {
    corp(1, "Alpha");
    corp(2, "Beta");
    const char* a = owner_name(10001);
    const char* b = owner_name(10002);
    EXPECT_STREQ(a, "Alpha (corp)");
    EXPECT_STREQ(b, "Beta (corp)");
    const char* c = owner_name(10001);
    // On char pointers EXPECT_EQ compares addresses, not text, which is how the reuse of the
    // buffer is seen.
    EXPECT_EQ(c, a);
    EXPECT_NE(b, a);
}

// Fills whole name fields so that no terminator is left, as in a damaged file. A reader that
// looked for the NUL would run on into the next field. The caps differ: 24 letters come back for
// an alias, 28 for a corporation and 23 for a nebula.
TEST_F(queries, names_in_damaged_records_are_read_only_to_their_size) {
    player_rec& p = trader(0, "x");
    memset(p.alias, 'A', sizeof p.alias);  // no NUL
    memset(db.corps[1].name, 'C', sizeof db.corps[1].name);
    db.corps[1].in_use = 1;
    EXPECT_EQ(std::string(owner_name(1)), std::string(24, 'A'));
    EXPECT_EQ(std::string(owner_name(10001)), std::string(28, 'C') + " (corp)");
    // The search ignores case and must also stop at the end of the field, since this alias has no
    // NUL to end the comparison.
    EXPECT_EQ(find_player(std::string(24, 'a').c_str()), 0);

    db.sectors[3].nebula = 2;
    memset(db.hdr.nebula_names[2], 'N', sizeof db.hdr.nebula_names[2]);
    EXPECT_EQ(std::string(sector_nebula(3)), std::string(23, 'N'));
}

// An index outside the table gives 0, the code that owner_name calls "nobody", so a bad index
// never yields another trader's code.
TEST_F(queries, owner_code_of_a_trader_is_his_player_number) {
    EXPECT_EQ(player_owner_code(0), 1);
    EXPECT_EQ(player_owner_code(5), 6);
    EXPECT_EQ(player_owner_code(-1), 0);
    EXPECT_EQ(player_owner_code(6), 0);
}

// Three things must hold together: the slot is in use, the online flag is set and the heartbeat is
// recent. An age of 150 passes and 201 fails; the exact limit between them is not pinned here.
TEST_F(queries, a_trader_is_online_while_his_heartbeat_is_fresh) {
    player_rec& p = trader(1, "Ann");
    p.online = 1;
    int32_t now = plat_now();
    p.heartbeat = now - 150;
    EXPECT_EQ(player_online(1), 1);
    p.heartbeat = now - 201;
    EXPECT_EQ(player_online(1), 0);
    p.heartbeat = INT32_MIN;  // no overflow on a wild value
    EXPECT_EQ(player_online(1), 0);
    // The heartbeat is made fresh again so that the cleared flag, and then the freed slot, is the
    // sole reason for each refusal below.
    p.heartbeat = now;
    p.online = 0;
    EXPECT_EQ(player_online(1), 0);
    p.online = 1;
    p.in_use = 0;
    EXPECT_EQ(player_online(1), 0);
    EXPECT_EQ(player_online(-1), 0);
    EXPECT_EQ(player_online(6), 0);
}

TEST(cargo, holds_used_and_free_count_cargo_and_colonists) {
    player_rec p{};
    p.holds = 75;
    p.cargo[0] = 10;
    p.cargo[1] = 5;
    p.cargo[2] = 1;
    p.colonists = 20;
    // 10 + 5 + 1 units of cargo and 20 colonists fill 36 of 75 holds, leaving 39.
    EXPECT_EQ(holds_used(p), 36);
    EXPECT_EQ(holds_free(p), 39);
    p.cargo[1] = INT32_MAX;
    p.cargo[2] = INT32_MAX;
    // The true sum is far above the 32-bit range, so it stops at INT32_MAX instead of wrapping to
    // a negative count. Free holds stop at INT32_MIN in the same way.
    EXPECT_EQ(holds_used(p), INT32_MAX);
    p.holds = INT32_MIN;
    EXPECT_EQ(holds_free(p), INT32_MIN);
}

// The hull counts for a quarter of 41300, and each hold beyond the 20 it came with adds 150. The
// other fittings are added on top.
TEST(cargo, ship_value_adds_hull_holds_and_equipment) {
    player_rec pod{};
    pod.holds = 2;
    EXPECT_EQ(ship_value(pod), 0);

    player_rec bare{};
    bare.ship_type = 1;
    bare.holds = 20;
    bare.cargo[0] = 20;  // cargo, colonists and corbomite add nothing
    bare.corbomite = 5;
    EXPECT_EQ(ship_value(bare), 41300 / 4);

    player_rec full = bare;
    full.holds = 30;          // 10 extra holds
    full.fighters = 100;      // 6000
    full.shields = 50;        // 2000
    full.armids = 2;          // 100
    full.beacons = 3;         // 150
    full.limpets = 4;         // 400
    full.genesis = 1;         // 8000
    full.probes = 2;          // 3000
    full.photons = 1;         // 20000
    full.lr_scanner = 2;      // 12000
    full.planet_scanner = 1;  // 5000
    full.twarp_type = 2;      // 50000
    // Adds up to 118475. The long-range scanner is priced by kind, not by multiplying: type 2 is
    // worth 12000 and type 1 is worth 3000, so the second sum is 9000 lower.
    EXPECT_EQ(ship_value(full), 10325 + 1500 + 6000 + 2000 + 100 + 150 + 400 + 8000 + 3000 + 20000 +
                                    12000 + 5000 + 50000);
    full.lr_scanner = 1;
    EXPECT_EQ(ship_value(full), 10325 + 1500 + 6000 + 2000 + 100 + 150 + 400 + 8000 + 3000 + 20000 +
                                    3000 + 5000 + 50000);

    player_rec fewer = bare;
    fewer.holds = 5;  // fewer than the hull came with: no deduction
    EXPECT_EQ(ship_value(fewer), 10325);

    player_rec huge = bare;
    huge.photons = INT32_MAX;
    EXPECT_EQ(ship_value(huge), INT32_MAX);

    // The record still has 20 holds, but with no table row to say how many came with the hull they
    // add nothing. The 60 is the one fighter.
    player_rec unknown = bare;  // a ship type outside the table: no hull value
    unknown.ship_type = 16;
    unknown.fighters = 1;
    EXPECT_EQ(ship_value(unknown), 60);
    unknown.ship_type = -1;
    unknown.fighters = -1000;  // negative counts are worth nothing, not less
    EXPECT_EQ(ship_value(unknown), 0);
}

// "Ann" also begins "Annabel", but a full match wins before prefixes are counted. "An" fits two
// traders and finds neither. "bob" and "Bobb" show that the freed slot neither spoils a match nor
// gives one.
TEST_F(queries, finding_a_trader_prefers_the_exact_alias_then_a_unique_prefix) {
    trader(0, "Ann");
    trader(1, "Annabel");
    trader(3, "Bob");
    trader(4, "Bobby");
    db.players[4].in_use = 0;  // a free slot's stale name is not found
    struct {
        const char* text;
        int exact, partial;
    } rows[] = {
        {"Ann", 0, 0},     {"aNN", 0, 0},     {"annab", -1, 1},  {"An", -1, -1},
        {"bob", 3, 3},     {"Bobb", -1, -1},  {"Zed", -1, -1},   {"", -1, -1},
        {"Annabelle", -1, -1},
    };
    for (auto r : rows) {
        EXPECT_EQ(find_player(r.text), r.exact) << r.text;
        EXPECT_EQ(find_player_partial(r.text), r.partial) << r.text;
    }
    EXPECT_EQ(find_player(nullptr), -1);
    EXPECT_EQ(find_player_partial(nullptr), -1);
    EXPECT_EQ(player_count(), 3);
}

// Empty text is a prefix of any alias, so it is unique when there is one trader. With three
// traders, as in the test above, it finds nobody.
TEST_F(queries, empty_text_finds_the_only_trader) {
    trader(2, "Solo");
    EXPECT_EQ(find_player_partial(""), 2);
}

// Planets come back in index order, and the result is the number written, not the number present:
// with room for 2 it returns 2 although three match. A caller can't tell from a full array whether
// more were left out.
TEST_F(queries, sector_planets_lists_in_use_planets_up_to_the_capacity) {
    planet(1, 7);
    planet(2, 8);
    planet(4, 7);
    planet(6, 7);
    planet(7, 7).in_use = 0;
    int out[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(sector_planets(7, out, 8), 3);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], 6);
    EXPECT_EQ(out[3], -1);
    EXPECT_EQ(sector_planets(7, out, 2), 2);
    EXPECT_EQ(out[2], 6);  // untouched past the capacity
    EXPECT_EQ(sector_planets(7, out, 0), 0);
    EXPECT_EQ(sector_planets(7, nullptr, 4), 0);
    EXPECT_EQ(sector_planets(99, out, 8), 0);
}

TEST_F(queries, warps_count_and_lookup_skip_empty_slots) {
    sector_rec& s = db.sectors[5];
    s.warps[0] = 2;
    s.warps[1] = 9;
    s.warps[2] = 14;
    EXPECT_EQ(nwarps(5), 3);
    EXPECT_EQ(warp_exists(5, 9), 1);
    EXPECT_EQ(warp_exists(5, 3), 0);
    // Unused slots hold 0, so a plain search for sector 0 would match one of them and report a
    // warp that isn't there.
    EXPECT_EQ(warp_exists(5, 0), 0);
    EXPECT_EQ(nwarps(6), 0);
}

// The check compares and prints but takes nothing, so the caller must deduct the turns itself.
// Having exactly the number needed is enough.
TEST_F(queries, turns_check_refuses_and_explains_without_taking_turns) {
    screen_capture screen;
    player_rec& p = trader(0, "Zed");
    me = 0;
    p.turns = 3;
    EXPECT_EQ(turns_check(3), 1);
    EXPECT_EQ(screen.take(), "");
    EXPECT_EQ(turns_check(4), 0);
    EXPECT_EQ(screen.take(), "You don't have enough turns left (need 4, have 3).\n");
    EXPECT_EQ(p.turns, 3);
    me = -1;  // no trader at the keyboard has no turns
    EXPECT_EQ(turns_check(1), 0);
    EXPECT_EQ(screen.take(), "You don't have enough turns left (need 1, have 0).\n");
}

TEST_F(queries, damaged_indexes_read_as_nothing) {
    // Sectors outside 1..20.
    for (int32_t s : {0, -1, 21, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(nwarps(s), 0) << s;
        EXPECT_EQ(warp_exists(s, 1), 0) << s;
        // The same 32 and 23 that a real port gives at fill 0, so a nonzero price does not prove
        // that the sector exists.
        EXPECT_EQ(port_price(s, 0, 1), 32) << s;  // an empty port
        EXPECT_EQ(port_price(s, 0, 0), 23) << s;
        EXPECT_EQ(sector_nebula(s), nullptr) << s;
    }
    // Nebula rows outside 0..63, and uncharted space.
    for (int16_t n : {int16_t(-1), int16_t(-300), int16_t(64), int16_t(32767)}) {
        db.sectors[2].nebula = n;
        EXPECT_EQ(sector_nebula(2), nullptr) << n;
    }
    // Row 0 is a real nebula name, not a mark for "none".
    db.sectors[2].nebula = 0;
    str_ncpy(db.hdr.nebula_names[0], "Vela", 24);
    EXPECT_STREQ(sector_nebula(2), "Vela");
    // A trader record naming a corporation or ship outside the tables.
    player_rec& p = trader(0, "Zed", 77);
    p.ship_type = 1000;
    EXPECT_EQ(owner_friendly(10077, 0), 1);  // a plain comparison, nothing is read
    EXPECT_STREQ(owner_name(10077), "a defunct corporation");
    // Rank comes from experience alone, so the impossible ship type is never looked up.
    EXPECT_EQ(rank_level(p), 0);
}

TEST(no_game, queries_answer_none_before_a_game_is_loaded) {
    // Each test runs in its own process under ctest; run together, an earlier
    // test has loaded a game already.
    if (db.players) GTEST_SKIP() << "a game is loaded in this process";
    EXPECT_EQ(find_player("x"), -1);
    EXPECT_EQ(player_count(), 0);
    int out[2];
    EXPECT_EQ(sector_planets(1, out, 2), 0);
    EXPECT_EQ(nwarps(1), 0);
    // With no table loaded, code 1 is treated like a trader number beyond max_players.
    EXPECT_STREQ(owner_name(1), "Rogue Mercenaries");
    EXPECT_EQ(player_online(0), 0);
}
