// A whole node on a game whose files hold any bytes. A small universe with one
// trader is made once; each input then damages its files (the header, every
// table, the explored, mail and event files and the daily log: overwritten
// bytes, cut files, files that grow) and plays one session on it with the keys
// that follow: the maintenance when the header asks for it, the login, the
// welcome screens and whatever commands the keys give, until the caller hangs up.
//
// Input: byte 0 flags (bit 0: run the daily maintenance first); byte 1 the
// number of damages (mod 9); each damage is a file byte (mod the file count), a
// 3-byte offset (little-endian, mod the file's size + 1) and a length byte
// (0 cuts the file there, else that many bytes follow and are written there);
// every byte after the damages is a key typed by the caller.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "fuzz_link.h"
#include "maint/maint.h"
#include "rules/rules.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "setup/config.h"
#include "universe/universe.h"

namespace {

constexpr int32_t clock_start = 1700000000;

constexpr std::array<const char*, 10> game_files = {
    "zq_game.dat", "zq_sect.dat", "zq_plyr.dat", "zq_plnt.dat", "zq_corp.dat",
    "zq_npc.dat",  "zq_expl.dat", "zq_mail.dat", "zq_evnt.dat", "zq_news.txt"};

std::vector<unsigned char> read_all(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buf[8192];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

void small_config(config_rec& c) {
    cfg_defaults(c);
    c.sectors = 100;
    c.max_players = 4;
    c.max_planets = 10;
    c.max_corps = 3;
    c.ferrengi = 2;
    c.aliens = 2;
}

// One call of the caller "Fuzz" on node 1, as the door's main runs it.
void play_node(const std::string& dir, std::string_view keys, bool maintenance) {
    session_reset();
    plat_clock_set(clock_start);
    rnd_seed(12345);
    std::snprintf(sess.game_dir, sizeof sess.game_dir, "%s", dir.c_str());
    std::strcpy(sess.real_name, "Fuzz");
    std::strcpy(sess.bbs_alias, "Fuzz");
    sess.link_type = link_socket;
    sess.security = 10;
    sess.time_limit = 60;
    sess.ansi = 1;
    sess.node = 1;
    sess.screen_lines = 24;
    sess.idle_secs = idle_secs_default;
    small_config(cfg);

    if (db_open(dir.c_str()) != 0) {
        db_close();
        return;
    }
    if (maintenance) maintenance_run(1);

    fuzz_link link(keys);
    session_start(0);
    session_run();
    session_reset();
    db_close();
    FUZZ_CHECK(!db.locked);
}

// The files of the undamaged game: a new universe in which "Fuzz" registered.
const std::vector<std::vector<unsigned char>>& base_game() {
    static const std::vector<std::vector<unsigned char>> files = [] {
        const std::string dir = fuzz_scratch_dir() + "/base";
        mkdir(dir.c_str(), 0700);
        plat_clock_set(clock_start);
        config_rec c;
        small_config(c);
        if (cosmogen_from(dir.c_str(), c, 0, cosmo_origin{clock_start, plat_today(), 7}) != 0)
            std::abort();
        play_node(dir, "Fuzz\rShip\r   QY", false);
        FUZZ_CHECK(db_open(dir.c_str()) == 0);
        FUZZ_CHECK(std::strcmp(db.players[0].alias, "Fuzz") == 0);
        db_close();
        std::vector<std::vector<unsigned char>> got;
        for (const char* name : game_files) got.push_back(read_all(dir + "/" + name));
        return got;
    }();
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& base = base_game();
    if (size < 2) return 0;
    std::vector<std::vector<unsigned char>> files = base;
    size_t pos = 2;
    for (int d = data[1] % 9; d > 0 && pos + 5 <= size; d--) {
        auto& f = files[data[pos] % files.size()];
        size_t off = (data[pos + 1] | data[pos + 2] << 8 | data[pos + 3] << 16) % (f.size() + 1);
        size_t len = data[pos + 4];
        pos += 5;
        if (len == 0) {
            f.resize(off);
            continue;
        }
        if (len > size - pos) len = size - pos;
        if (len == 0) break;  // the input ended inside the damage
        if (f.size() < off + len) f.resize(off + len);
        std::memcpy(f.data() + off, data + pos, len);
        pos += len;
    }
    const std::string dir = fuzz_scratch_dir() + "/game";
    mkdir(dir.c_str(), 0700);
    for (size_t i = 0; i < files.size(); i++)
        fuzz_write_file(dir + "/" + game_files[i], files[i].data(), files[i].size());
    play_node(dir, std::string_view(reinterpret_cast<const char*>(data + pos), size - pos),
              data[0] & 1);
    return 0;
}
