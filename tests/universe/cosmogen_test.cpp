// Universe creation: the shape of the network, the places of everything in it, the
// files it leaves, and that a seed always gives the same universe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <regex>
#include <sstream>

#include "cosmo_fixture.h"
#include "db/records.h"
#include "platform/platform.h"
#include "rules/rules.h"
#include "maint/check.h"

namespace {

// Binary mode keeps each byte as stored, so comparisons see the files exactly; a file that cannot
// be opened reads as an empty string.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// One row of the size sweep. The percentages overwrite the defaults that config_of fills in; every
// other setting keeps its default.
struct shape {
    int32_t sectors, port_percent, one_way_percent, dead_end_percent;
    uint32_t seed;
};

}  // namespace

TEST(Cosmogen, universes_of_every_size_keep_the_invariants) {
    // The sizes 100, 1000 and 20000 each run with middling, dense and sparse settings. The rows
    // for 101 and 239 add the two ends of the seed range: 0, which plain xor-shift steps would
    // never leave, and 0xFFFFFFFF.
    const shape cases[] = {
        {100, 40, 4, 8, 1},       {100, 90, 30, 40, 2},   {100, 5, 0, 0, 3},       {101, 40, 4, 8, 0},
        {1000, 40, 4, 8, 4},      {1000, 90, 30, 40, 5},  {1000, 5, 0, 0, 6},      {20000, 40, 4, 8, 7},
        {20000, 90, 30, 40, 8},   {20000, 5, 0, 0, 9},    {239, 40, 4, 8, 0xFFFFFFFFu},
    };
    for (const shape& s : cases) {
        SCOPED_TRACE(testing::Message() << s.sectors << " sectors, seed " << s.seed);
        temp_dir dir;
        config_rec c = config_of(s.sectors);
        c.port_percent = s.port_percent;
        c.one_way_percent = s.one_way_percent;
        c.dead_end_percent = s.dead_end_percent;
        create_and_open(dir, c, s.seed);
        // The true argument also asks for what holds only in a new universe, such as no player in
        // the game yet. Each returned string is one problem, and joined puts them all into the
        // failure message.
        std::vector<std::string> bad = check_tables(true);
        EXPECT_TRUE(bad.empty()) << joined(bad);
    }
}

TEST(Cosmogen, many_small_universes_keep_the_invariants) {
    // Small universes are where the placement searches come closest to their fallbacks.
    for (uint32_t seed = 100; seed < 160; seed++) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        temp_dir dir;
        config_rec c = config_of(100);
        c.dead_end_percent = 40;
        // The 60 seeds run through every one-way share from 0 to 30: seed 100 gives 7, seed 123
        // gives 30 and seed 124 starts again at 0.
        c.one_way_percent = static_cast<int32_t>(seed % 31);
        create_and_open(dir, c, seed);
        std::vector<std::string> bad = check_tables(true);
        EXPECT_TRUE(bad.empty()) << joined(bad);
    }
}

TEST(Cosmogen, header_holds_sizes_rules_clock_and_seed) {
    temp_dir dir;
    config_rec c = config_of(500);
    c.max_players = 33;
    c.max_planets = 44;
    c.max_corps = 7;
    c.ferrengi = 5;
    c.aliens = 3;
    c.turns_per_day = 1234;
    c.bank_interest_tenths = 9;
    create_and_open(dir, c, 4242);
    const game_hdr& h = db.hdr;
    EXPECT_EQ(h.num_sectors, 500);
    EXPECT_EQ(h.max_players, 33);
    EXPECT_EQ(h.max_planets, 44);
    EXPECT_EQ(h.max_corps, 7);
    // Five Ferrengi, three aliens and eight spare slots make 16, the same count the size of the
    // traders' file must show below.
    EXPECT_EQ(h.num_npcs, 5 + 3 + 8);
    EXPECT_EQ(h.created_time, 1700000000);
    EXPECT_EQ(h.last_maint_day, 20231114);
    EXPECT_EQ(h.seed, 4242u);
    EXPECT_EQ(h.tricron_jackpot, 5000);
    EXPECT_EQ(h.days_run, 0);
    EXPECT_EQ(h.turns_per_day, 1234);
    EXPECT_EQ(h.bank_interest_tenths, 9);
    // The 128 bytes of settings that start at byte 36 of the configuration must stand unchanged at
    // byte 112 of the header. The offsets are written out, so a field added or moved ahead of the
    // block in either record has to be followed here.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&h) + 112, reinterpret_cast<const char*>(&c) + 36, 128), 0);
    // Sectors are numbered from 1 and indexed by that number, so 500 of them take 501 records. The
    // corporations also have one record more than their maximum, 8 for 7, while players and
    // planets have exactly as many as configured.
    EXPECT_EQ(std::filesystem::file_size(dir.path / fn_sect), 501u * sizeof(sector_rec));
    EXPECT_EQ(std::filesystem::file_size(dir.path / fn_plyr), 33u * sizeof(player_rec));
    EXPECT_EQ(std::filesystem::file_size(dir.path / fn_plnt), 44u * sizeof(planet_rec));
    EXPECT_EQ(std::filesystem::file_size(dir.path / fn_corp), 8u * sizeof(corp_rec));
    EXPECT_EQ(std::filesystem::file_size(dir.path / fn_npc), 16u * sizeof(npc_rec));
    // The configuration it was made from is the one in force afterwards.
    EXPECT_EQ(std::memcmp(&cfg, &c, sizeof c), 0);
}

TEST(Cosmogen, same_seed_and_configuration_give_identical_files) {
    // All three share the clock and day of origin_of, so the seed is the only thing that can make
    // the third differ.
    temp_dir a, b, other;
    config_rec c = config_of(3000);
    ASSERT_EQ(cosmogen_from(a.str().c_str(), c, 0, origin_of(777)), 0);
    ASSERT_EQ(cosmogen_from(b.str().c_str(), c, 0, origin_of(777)), 0);
    ASSERT_EQ(cosmogen_from(other.str().c_str(), c, 0, origin_of(778)), 0);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(a.path)) {
        std::string name = e.path().filename().string();
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(e.path()), read_file(b.path / name));
        files++;
    }
    // Guards against an empty or short listing, for which the loop above would compare little or
    // nothing and still pass.
    EXPECT_GE(files, 10);  // the header, five tables, three side files and the log
    EXPECT_NE(read_file(a.path / fn_sect), read_file(other.path / fn_sect));
}

TEST(Cosmogen, shuffle_follows_the_seed_and_joins_fedspace_to_the_first_three) {
    // Nothing is drawn before the shuffle, so the three sectors hung below 8, 9 and
    // 10 can be worked out from the seed alone.
    const int32_t n = 1000, m = n - 10;
    const uint32_t seed = 0x2468ACE1u;
    uint32_t x = seed;
    // Repeats the generator's draw step for step: a 32-bit xor-shift by 13, 17 and 5, then the
    // remainder by k. A choice among fewer than two returns 0 without advancing x; drawing there
    // would shift every later number.
    auto draw = [&x](int32_t k) -> int32_t {
        if (k < 2) return 0;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return static_cast<int32_t>(x % static_cast<uint32_t>(k));
    };
    std::vector<int32_t> order(m);
    // The outer sectors in rising order, 11 to 1000, which makes 990 entries.
    for (int32_t i = 0; i < m; i++) order[i] = 11 + i;
    // The shuffle runs from the top down: the first draw picks one of 990 places to swap with
    // entry 989, the last picks one of two. Going upward would use the same seed but end in
    // another order.
    for (int32_t i = m - 1; i >= 1; i--) std::swap(order[i], order[draw(i + 1)]);

    temp_dir dir;
    create_and_open(dir, config_of(n), seed);
    for (int k = 0; k < 3; k++) {
        const sector_rec& fed = db.sectors[8 + k];
        // Lanes to sectors 1 to 10 are passed over. A sector with no lane outward leaves 0, which
        // can't match because the entries of order start at 11.
        int32_t outside = 0;
        for (int32_t w : fed.warps)
            if (w > 10) outside = w;
        EXPECT_EQ(outside, order[k]) << "below sector " << 8 + k;
    }
}

TEST(Cosmogen, dead_ends_keep_their_single_lane) {
    temp_dir dir;
    config_rec c = config_of(2000);
    c.dead_end_percent = 40;  // every leaf of the tree is kept a dead end
    cosmo_work w;
    // The last argument hands back the generator's working data; its dead_end flags are indexed by
    // sector number, hence 2001 entries for 2000 sectors.
    create_and_open(dir, c, 99, &w);
    ASSERT_EQ(w.dead_end.size(), 2001u);
    int dead = 0;
    // A sector stores only the lanes that leave it, so the lanes arriving must be counted over the
    // whole universe, FedSpace included.
    std::vector<int> into(2001, 0);
    for (int32_t s = 1; s <= 2000; s++)
        for (int32_t to : db.sectors[s].warps)
            if (to) into[to]++;
    for (int32_t s = 11; s <= 2000; s++) {
        if (!w.dead_end[s]) continue;
        dead++;
        const sector_rec& d = db.sectors[s];
        // One lane out, one lane in and a lane back from the neighbor together mean that both
        // directions join the same two sectors.
        EXPECT_EQ(nwarps(s), 1) << "dead end " << s;
        EXPECT_EQ(into[s], 1) << "lanes into dead end " << s;
        EXPECT_TRUE(warp_exists(d.warps[0], s)) << "dead end " << s << " has no lane back";
    }
    EXPECT_GT(dead, 100);
    for (int32_t s = 1; s <= 10; s++) EXPECT_EQ(w.dead_end[s], 0);

    temp_dir none;
    c.dead_end_percent = 0;
    // The same w is passed again, so flags left over from the first universe would show up in the
    // count.
    create_and_open(none, c, 99, &w);
    EXPECT_EQ(std::count(w.dead_end.begin(), w.dead_end.end(), 1), 0);
}

TEST(Cosmogen, one_way_percent_decides_the_one_way_lanes) {
    for (int32_t pct : {0, 30}) {
        SCOPED_TRACE(testing::Message() << "OneWayPercent " << pct);
        temp_dir dir;
        config_rec c = config_of(2000);
        c.one_way_percent = pct;
        create_and_open(dir, c, 5);
        // A two-way lane is stored in both sectors' lists and counts in neither; a one-way lane is
        // found from its starting sector and counts once.
        int one_way = 0;
        for (int32_t s = 1; s <= 2000; s++)
            for (int32_t to : db.sectors[s].warps)
                if (to && !warp_exists(to, s)) one_way++;
        if (pct == 0)
            EXPECT_EQ(one_way, 0);
        else
            EXPECT_GT(one_way, 100);  // about 30 % of 1,400 extra lanes
    }
}

TEST(Cosmogen, ports_nebulae_and_hazards_follow_the_configuration) {
    temp_dir few, many;
    config_rec c = config_of(2000);
    c.port_percent = 5;
    create_and_open(few, c, 11);
    // Reads whatever universe is open in db. Classes start at 1 here, which leaves out sectors
    // without a port and Class 0 ports.
    auto trading_ports = [] {
        int k = 0;
        for (int32_t s = 11; s <= db.hdr.num_sectors; s++) k += db.sectors[s].port_class >= 1;
        return k;
    };
    // Must be counted before the next create_and_open, which replaces the tables in db.
    int low = trading_ports();
    c.port_percent = 90;
    create_and_open(many, c, 11);
    int high = trading_ports();
    // Of 1990 outer sectors, 5 % is about 100 and 90 % about 1790; the bounds leave room for
    // chance on either side.
    EXPECT_GT(low, 40);
    EXPECT_LT(low, 180);
    EXPECT_GT(high, 1600);

    // 2000 / 60 = 33 nebulae; each is a ball of radius 2..4 around its center.
    std::set<int16_t> used;
    for (int32_t s = 11; s <= 2000; s++)
        if (db.sectors[s].nebula >= 0) used.insert(db.sectors[s].nebula);
    EXPECT_GE(used.size(), 30u);
    // The set is ordered, so its last element is the highest number in use. Numbers run from 0 to
    // 32, which makes name 33 the first that must be empty.
    EXPECT_LE(*used.rbegin(), 32);
    EXPECT_EQ(db.hdr.nebula_names[33][0], 0);
}

TEST(Cosmogen, the_first_daily_log_line_is_posted) {
    temp_dir dir;
    ASSERT_EQ(cosmogen_from(dir.str().c_str(), config_of(100), 0, origin_of(1)), 0);
    std::string log = read_file(dir.path / fn_news);
    char today[16];
    // The log line carries the platform's current day, not the fixed 20231114 that origin_of puts
    // in the header.
    std::snprintf(today, sizeof today, "%08d", plat_today());
    EXPECT_EQ(log, std::string(today) + " The universe was created.  Sol welcomes all traders!\n");
}

TEST(Cosmogen, a_new_universe_replaces_the_old_game) {
    temp_dir dir;
    ASSERT_EQ(cosmogen_from(dir.str().c_str(), config_of(1000), 0, origin_of(1)), 0);
    // The second universe is the smaller one, so records left behind from the first would show in
    // the file size.
    ASSERT_EQ(cosmogen_from(dir.str().c_str(), config_of(100), 0, origin_of(2)), 0);
    EXPECT_EQ(std::filesystem::file_size(dir.path / fn_sect), 101u * sizeof(sector_rec));
    std::string log = read_file(dir.path / fn_news);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    ASSERT_EQ(db_open(dir.str().c_str()), 0);
    EXPECT_TRUE(check_tables(true).empty());
}

TEST(Cosmogen, verbose_tells_what_was_made) {
    temp_dir dir;
    testing::internal::CaptureStdout();
    int rc = cosmogen_from(dir.str().c_str(), config_of(100), 1, origin_of(3));
    // The capture ends before the first assertion, so a failure can't return with stdout still
    // redirected.
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(db_open(dir.str().c_str()), 0);
    int ports = 0;
    // Classes 1 to 8 trade; Class 0 and the StarDock, class 9, are named separately in the report.
    for (int32_t s = 1; s <= 100; s++) ports += db.sectors[s].port_class >= 1 && db.sectors[s].port_class <= 8;
    const game_hdr& h = db.hdr;
    int npcs = 0;
    for (int i = 0; i < h.num_npcs; i++) npcs += db.npcs[i].in_use;
    // The stages as they are reached, then what was made and how long it took.
    std::ostringstream want;
    want << "Creating a 100 sector universe in " << dir.str() << "\n"
         << "  laying the warp lanes...\n"
         << "  placing nebulae, the StarDock and the ports...\n"
         << "  placing hazards, mercenaries and Terra...\n"
         << "  writing the game files...\n"
         << "  " << ports << " trading ports, StarDock in sector " << h.stardock_sector << ", Class 0 ports in "
         << h.class0_sector[0] << ", " << h.class0_sector[1] << " and " << h.class0_sector[2] << "\n"
         << "  Ferrengi home sector " << h.ferrengi_home << ".  Done.\n"
         << "ZQ64: universe created: 100 sectors, " << ports << " trading ports, " << npcs
         << " non-player traders, ";
    // This has to be an ASSERT: output shorter than the expected text stops here, before the
    // substr below would throw for a start past the end. The elapsed time varies, so only its form
    // is matched.
    ASSERT_EQ(out.substr(0, want.str().size()), want.str());
    EXPECT_TRUE(std::regex_match(out.substr(want.str().size()), std::regex("[0-9]+\\.[0-9]{2} s\\.\n"))) << out;

    temp_dir quiet;
    testing::internal::CaptureStdout();
    ASSERT_EQ(cosmogen_from(quiet.str().c_str(), config_of(100), 0, origin_of(3)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Cosmogen, a_directory_that_cannot_hold_files_fails_with_a_message) {
    temp_dir dir;
    // A plain file in the place of a parent directory makes creation fail for every user, even one
    // whom permission bits wouldn't stop.
    std::filesystem::path blocker = dir.path / "not-a-dir";
    std::ofstream(blocker) << "x";
    std::string bad = (blocker / "game").string();
    testing::internal::CaptureStderr();
    int rc = cosmogen_from(bad.c_str(), config_of(100), 1, origin_of(1));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, "Cosmogen: cannot create data files in " + bad + "\n");
}

TEST(Cosmogen, sizes_outside_the_settings_ranges_are_brought_into_them) {
    temp_dir dir;
    // Each value lies outside its range: 50 sectors become 100, no planets become 10, -3 Ferrengi
    // become 0 and 500 aliens become 100. The slots then number 0 + 100 + 8 = 108.
    config_rec c = config_of(50);
    c.max_planets = 0;
    c.ferrengi = -3;
    c.aliens = 500;
    create_and_open(dir, c, 8);
    EXPECT_EQ(db.hdr.num_sectors, 100);
    EXPECT_EQ(db.hdr.max_planets, 10);
    EXPECT_EQ(db.hdr.num_npcs, 0 + 100 + 8);
    EXPECT_TRUE(check_tables(true).empty());
}

TEST(Cosmogen, the_seed_comes_from_the_clock) {
    temp_dir dir;
    // No origin is passed here, so the creation time can only be bracketed between two readings of
    // the clock.
    int32_t before = plat_now();
    ASSERT_EQ(cosmogen(dir.str().c_str(), config_of(100), 0), 0);
    ASSERT_EQ(db_open(dir.str().c_str()), 0);
    EXPECT_GE(db.hdr.created_time, before);
    EXPECT_LE(db.hdr.created_time, plat_now());
    EXPECT_EQ(db.hdr.last_maint_day, plat_today());
    EXPECT_EQ(db.planets[0].created_time, db.hdr.created_time);
    EXPECT_TRUE(check_tables(true).empty());
}
