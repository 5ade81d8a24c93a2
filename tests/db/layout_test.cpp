// The data files hold exactly the in-memory records: every table and the header
// survive a write and a fresh open byte for byte, and each file has its exact size.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "db/db.h"
#include "platform/platform.h"
#include "support/temp_game.h"

namespace {

// Fills n bytes with a pattern that differs per table and per position.
void scribble(void* p, size_t n, unsigned seed) {
    auto* b = static_cast<unsigned char*>(p);
    // Since 31 is odd, the bytes step through all 256 values before the pattern repeats. The seed
    // moves the start: table 1 begins 8, 39, 70 and table 2 begins 15, 46, 77, so a table written
    // to another's file, or shifted by a byte, fails the comparison.
    for (size_t i = 0; i < n; i++) b[i] = static_cast<unsigned char>((i * 31 + seed * 7 + 1) & 0xff);
}

// Text fields in the files end with a NUL inside their size; a scribbled record
// gets that final NUL in each of its text fields (offset, size).
void end_texts(void* table, size_t rec_size, size_t count,
               std::initializer_list<std::pair<size_t, size_t>> fields) {
    auto* b = static_cast<unsigned char*>(table);
    // The last byte of a field lies at off + size - 1 within its record, so the pair {28, 28}
    // clears byte 55 of each record and leaves the pattern around it.
    for (size_t r = 0; r < count; r++)
        for (auto [off, size] : fields) b[r * rec_size + off + size - 1] = 0;
}

}  // namespace

TEST(DbLayout, every_table_and_the_header_survive_a_write_and_reopen) {
    temp_game_dir dir;
    small_game_sizes sz;
    ASSERT_EQ(make_small_game(dir.path, sz), 0);

    // Sectors and corps have one record more than their count, because index 0 exists beside the
    // numbers 1 to n. Players, planets and npcs are counted from 0 and have no such extra record.
    scribble(db.sectors, sizeof(sector_rec) * (sz.sectors + 1), 1);
    scribble(db.players, sizeof(player_rec) * sz.players, 2);
    scribble(db.planets, sizeof(planet_rec) * sz.planets, 3);
    scribble(db.corps, sizeof(corp_rec) * (sz.corps + 1), 4);
    scribble(db.npcs, sizeof(npc_rec) * sz.npcs, 5);
    end_texts(db.sectors, sizeof(sector_rec), sz.sectors + 1, {{28, 28}, {132, 42}});
    end_texts(db.players, sizeof(player_rec), sz.players, {{16, 24}, {40, 40}, {80, 28}});
    end_texts(db.planets, sizeof(planet_rec), sz.planets, {{12, 28}});
    end_texts(db.corps, sizeof(corp_rec), sz.corps + 1, {{4, 28}, {32, 12}});
    end_texts(db.npcs, sizeof(npc_rec), sz.npcs, {{4, 32}, {36, 28}});
    std::strcpy(db.hdr.tavern_notice, "Drinks on the house");
    std::strcpy(db.hdr.nebula_names[63], "The Crab");
    std::strcpy(db.hdr.graffiti[7], "Kilroy was here");
    db.hdr.graffiti_next = 3;
    db.hdr.seed = 0xdeadbeefu;
    db.hdr.gen[2] = 41;
    // The header and tables are copied before the write and the close, so that both the files and
    // the reopened game are compared with what was in memory here and not with memory that db_open
    // has filled again.
    game_hdr hdr = db.hdr;
    std::vector<unsigned char> sec(reinterpret_cast<unsigned char*>(db.sectors),
                                   reinterpret_cast<unsigned char*>(db.sectors + sz.sectors + 1));
    std::vector<unsigned char> pl(reinterpret_cast<unsigned char*>(db.players),
                                  reinterpret_cast<unsigned char*>(db.players + sz.players));
    std::vector<unsigned char> pn(reinterpret_cast<unsigned char*>(db.planets),
                                  reinterpret_cast<unsigned char*>(db.planets + sz.planets));
    std::vector<unsigned char> co(reinterpret_cast<unsigned char*>(db.corps),
                                  reinterpret_cast<unsigned char*>(db.corps + sz.corps + 1));
    std::vector<unsigned char> np(reinterpret_cast<unsigned char*>(db.npcs),
                                  reinterpret_cast<unsigned char*>(db.npcs + sz.npcs));
    // The tables were changed directly, with no lock and no dirty marks, so the changes reach the
    // files through this full write.
    ASSERT_EQ(db_write_all(), 0);
    db_close();

    EXPECT_EQ(read_file_bytes(dir.file(fn_game)).size(), 2732u);
    EXPECT_EQ(read_file_bytes(dir.file(fn_sect)), sec);
    EXPECT_EQ(read_file_bytes(dir.file(fn_plyr)), pl);
    EXPECT_EQ(read_file_bytes(dir.file(fn_plnt)), pn);
    EXPECT_EQ(read_file_bytes(dir.file(fn_corp)), co);
    EXPECT_EQ(read_file_bytes(dir.file(fn_npc)), np);

    // Without this, a db_open that failed to read the header could still pass, as the old values
    // would be left in db.hdr.
    std::memset(&db.hdr, 0, sizeof db.hdr);
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_EQ(std::memcmp(&db.hdr, &hdr, sizeof hdr), 0);
    // Eight bytes are compared: the seven characters and the NUL that ends them.
    EXPECT_EQ(std::memcmp(db.hdr.magic, "ZQ64DB1", 8), 0);
    EXPECT_EQ(db.hdr.version, 3);
    EXPECT_EQ(std::memcmp(db.sectors, sec.data(), sec.size()), 0);
    EXPECT_EQ(std::memcmp(db.players, pl.data(), pl.size()), 0);
    EXPECT_EQ(std::memcmp(db.planets, pn.data(), pn.size()), 0);
    EXPECT_EQ(std::memcmp(db.corps, co.data(), co.size()), 0);
    EXPECT_EQ(std::memcmp(db.npcs, np.data(), np.size()), 0);
    db_close();
}

TEST(DbLayout, creating_a_game_replaces_the_old_files_and_writes_magic_and_version) {
    temp_game_dir dir;
    write_file_bytes(dir.file(fn_news), {'o', 'l', 'd', '\n'});
    write_file_bytes(dir.file(fn_mail), std::vector<unsigned char>(196 * 3, 1));
    // This old file is 20000 bytes of 7, longer than the new table of 6 records of 400 bytes. The
    // check for exactly 2400 zero bytes below therefore fails if old records stay behind, either
    // inside the table or after its end.
    write_file_bytes(dir.file(fn_plyr), std::vector<unsigned char>(400 * 50, 7));
    game_hdr h = small_game_header();
    // The caller's magic and version are wrong on purpose: db_create has to put in its own values,
    // whatever the header it is given says.
    std::memcpy(h.magic, "garbage", 8);
    h.version = 99;
    ASSERT_EQ(db_create(dir.path.c_str(), h), 0);
    EXPECT_EQ(std::memcmp(db.hdr.magic, "ZQ64DB1", 8), 0);
    EXPECT_EQ(db.hdr.version, 3);
    // The two side files are treated differently: the news file is gone after creation, while the
    // mail file is there with length 0.
    EXPECT_FALSE(std::filesystem::exists(dir.file(fn_news)));
    EXPECT_EQ(read_file_bytes(dir.file(fn_mail)).size(), 0u);
    ASSERT_EQ(db_write_all(), 0);
    EXPECT_EQ(read_file_bytes(dir.file(fn_plyr)), std::vector<unsigned char>(400 * 6, 0));
    db_close();
}

TEST(DbLayout, a_header_with_absurd_table_sizes_is_refused_before_anything_is_deleted) {
    temp_game_dir dir;
    write_file_bytes(dir.file(fn_news), {'k', 'e', 'e', 'p', '\n'});
    // Each set spoils one number and keeps the others at 20, 6, 8, 3 and 4, so a refusal can be
    // traced to that number. Both negative and far too large values are tried.
    for (auto bad : {small_game_sizes{-1, 6, 8, 3, 4}, small_game_sizes{20, 1000000, 8, 3, 4},
                     small_game_sizes{20, 6, 8, 20000, 4}, small_game_sizes{20, 6, -8, 3, 4}}) {
        EXPECT_EQ(db_create(dir.path.c_str(), small_game_header(bad)), -1);
        // The old news file shows the order of steps: the sizes must be checked before the removal
        // of old files starts, or a refused call would already have cost the old game its news.
        EXPECT_TRUE(std::filesystem::exists(dir.file(fn_news)));
    }
}

TEST(DbLayout, db_path_joins_directory_separator_and_name) {
    temp_game_dir dir;
    ASSERT_EQ(make_small_game(dir.path), 0);
    char buf[400];
    int n = db_path(buf, sizeof buf, fn_game);
    EXPECT_EQ(std::string(buf), dir.path + plat_dirsep() + "zq_game.dat");
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    // Eight bytes hold seven characters and the NUL, so a path that does not fit is cut and still
    // terminated.
    char tiny[8];
    db_path(tiny, sizeof tiny, fn_game);
    EXPECT_EQ(std::strlen(tiny), 7u);
    db_close();
}
