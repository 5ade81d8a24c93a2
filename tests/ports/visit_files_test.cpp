// A whole visit in a universe made by Cosmogen: dock, sell with a haggle, buy, and
// find both sides of every deal in the game files afterwards.
#include <vector>

#include "ports_fixture.h"
#include "setup/config.h"
#include "universe/universe.h"

namespace {

// Record n of a table file, as the file holds it.
template <typename Rec>
Rec record_in_file(const std::string& path, int32_t n) {
    std::vector<unsigned char> bytes = read_file_bytes(path);
    Rec r{};
    size_t at = static_cast<size_t>(n) * sizeof r;
    if (bytes.size() >= at + sizeof r) memcpy(&r, bytes.data() + at, sizeof r);
    else ADD_FAILURE() << path << " has no record " << n;
    return r;
}

using visit_in_files = port_game;

TEST_F(visit_in_files, a_docked_visit_lands_in_the_port_and_trader_records) {
    temp_game_dir made;
    db_close();
    config_rec c;
    cfg_defaults(c);
    c.sectors = 100;
    ASSERT_EQ(cosmogen_from(made.path.c_str(), c, 0, cosmo_origin{1700000000, 20231114, 77}), 0);
    ASSERT_EQ(db_open(made.path.c_str()), 0);

    // A trading port that buys something (20 units wanted) and sells something (10 on offer).
    int32_t sector = 0;
    int sold = -1, bought = -1;
    for (int32_t k = 11; k <= db.hdr.num_sectors && sector == 0; k++) {
        const sector_rec& s = db.sectors[k];
        if (s.port_class < 1 || s.port_class > 8 || s.port_destroyed) continue;
        sold = bought = -1;
        for (int m = 0; m < ncomm; m++) {
            if (port_buys(s.port_class, m) && s.port_stock[m] >= 20 && sold < 0) sold = m;
            if (!port_buys(s.port_class, m) && s.port_stock[m] >= 10 && bought < 0) bought = m;
        }
        if (sold >= 0 && bought >= 0) sector = k;
    }
    ASSERT_NE(sector, 0) << "no port in the universe both buys and sells";

    db_lock();
    player_rec& p = trader(0, "Ripley", "Nostromo");
    p.sector = sector;
    p.cargo[sold] = 20;
    p.credits = 5000;
    p.experience = 100;
    db_dirty_pl(0);
    db_unlock();
    const sector_rec before = db.sectors[sector];
    const player_rec trader_before = p;

    // Ask the port's limit for the sale (5 bonus points), take the asking price of the purchase.
    haggle_terms sale = haggle_terms_of(int64_t{port_price(sector, sold, 0)} * 20, 5, 1);
    int64_t purchase = int64_t{port_price(sector, bought, 1)} * 10;
    std::string keys = "T20\r" + std::to_string(sale.limit) + "\r";
    for (int m = 0; m < ncomm; m++)
        if (!port_buys(before.port_class, m) && before.port_stock[m] > 0) keys += m == bought ? "10\r\r" : "0\r";
    scripted_draws margins{5, 5};  // the sale's margin, then the purchase's
    std::string seen = play(keys, cmd_port);
    EXPECT_NE(seen.find("and you receive 5 experience points."), std::string::npos) << seen;
    EXPECT_NE(seen.find("You have finished trading here."), std::string::npos) << seen;
    db_close();

    sector_rec s = record_in_file<sector_rec>(made.file(fn_sect), sector);
    EXPECT_EQ(s.port_stock[sold], before.port_stock[sold] - 20);
    EXPECT_EQ(s.port_stock[bought], before.port_stock[bought] - 10);
    EXPECT_EQ(s.port_credits, std::max<int64_t>(0, before.port_credits - sale.limit) + purchase);
    EXPECT_EQ(s.port_last_docked, 1);
    player_rec q = record_in_file<player_rec>(made.file(fn_plyr), 0);
    EXPECT_EQ(q.cargo[sold], 0);
    EXPECT_EQ(q.cargo[bought], 10);
    EXPECT_EQ(q.credits, 5000 + sale.limit - purchase);
    EXPECT_EQ(q.experience, 100 + 5 + 1);  // the haggle's bonus, and 1 for a deal of 10 units
    EXPECT_EQ(q.turns, trader_before.turns - 1);
    EXPECT_EQ(q.ports_traded, trader_before.ports_traded + 1);
    EXPECT_EQ(q.alignment, trader_before.alignment);
    // Reopened, the game agrees with its files.
    ASSERT_EQ(db_open(made.path.c_str()), 0);
    EXPECT_EQ(memcmp(&db.sectors[sector], &s, sizeof s), 0);
    EXPECT_EQ(memcmp(&db.players[0], &q, sizeof q), 0);
}

}  // namespace
