// Temporary game directories and small test games.
#include "support/temp_game.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "db/db.h"

// Gives a test its own directory and a small game inside it. The constructor makes a new directory
// in the system's temporary area or throws, and the destructor removes the whole tree.
// make_small_game fills a header from the wanted sizes, passes it to db_create and then calls
// db_write_all. The remaining helpers read or replace a whole file, so a test can compare or alter
// its bytes.
temp_game_dir::temp_game_dir() {
#ifdef _WIN32
    // No mkdtemp: try fresh random names until one is created by us.
    std::random_device rd;
    for (int tries = 0; tries < 100; tries++) {
        auto p = std::filesystem::temp_directory_path() / ("zq64-test-" + std::to_string(rd()));
        std::error_code ec;
        // True only when this call made the directory; one that already exists gives false and
        // another name is tried.
        if (std::filesystem::create_directory(p, ec)) {
            path = p.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
#else
    std::string tmpl = (std::filesystem::temp_directory_path() / "zq64-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable, zero-ended copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) throw std::runtime_error("cannot create a temporary directory");
    path = buf.data();
#endif
}

temp_game_dir::~temp_game_dir() {
    std::error_code ec;
    // With an error_code a failed removal does not throw, which would end the program from a
    // destructor.
    std::filesystem::remove_all(path, ec);
}

std::string temp_game_dir::file(const char* name) const { return path + "/" + name; }

game_hdr small_game_header(const small_game_sizes& sz) {
    // The braces zero each field that is not set below.
    game_hdr h{};
    h.num_sectors = sz.sectors;
    h.max_players = sz.players;
    h.max_planets = sz.planets;
    h.max_corps = sz.corps;
    h.num_npcs = sz.npcs;
    // With 20 sectors this is 11; with 11 or fewer it falls back to sector 1.
    h.stardock_sector = sz.sectors > 11 ? 11 : 1;
    h.class0_sector[0] = 1;
    h.ferrengi_home = sz.sectors;
    h.last_maint_day = 20240101;
    h.tricron_jackpot = 5000;
    h.turns_per_day = 250;
    h.start_credits = 1000;
    h.start_fighters = 20;
    h.start_holds = 20;
    h.inactive_days = 30;
    h.max_planets_per_sector = 5;
    h.photon_seconds = 20;
    h.fed_protect_exp = 1000;
    h.port_regen_percent = 10;
    h.ferrengi_aggression = 30;
    h.show_stardock = 1;
    h.max_corp_members = 5;
    h.bank_interest_tenths = 0;
    return h;
}

int make_small_game(const std::string& dir, const small_game_sizes& sz) {
    int rc = db_create(dir.c_str(), small_game_header(sz));
    // When the create fails its code is returned and nothing is written.
    if (rc != 0) return rc;
    return db_write_all();
}

std::vector<unsigned char> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just like an empty file.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::string text_of(const std::string& path) {
    const std::vector<unsigned char> b = read_file_bytes(path);
    return std::string(b.begin(), b.end());
}

bool write_file_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
