// What several benchmarks lay into their games alike: traders and planets spread
// over the universe, dates in the past, and a door timed from start to banner.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/db.h"
#include "platform/platform.h"
#include "rules/rules.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

// Writes cfg (lines ending in CR LF) as the game's ZQ64.CFG, lets the door's own
// maintenance run make the universe, and opens the game for laying out.
inline void bench_open_new_game(const temp_game_dir& dir, const std::string& cfg) {
    write_file_bytes(dir.file("ZQ64.CFG"), std::vector<unsigned char>(cfg.begin(), cfg.end()));
    std::string out, err;
    if (run_zq64({"DATA=" + dir.path, "MAINT"}, &out, &err) != 0) std::abort();
    if (db_open(dir.path.c_str()) != 0) std::abort();
}

// The seconds the environment variable name gives, or fallback when it is unset
// or not a positive number.
inline int bench_seconds(const char* name, int fallback) {
    const char* env = std::getenv(name);
    const int s = env ? std::atoi(env) : 0;
    return s > 0 ? s : fallback;
}

// The local date days ago, as yyyymmdd.
inline int32_t day_before(int days) {
    int y = 0, m = 0, d = 0;
    plat_localtime(plat_now() - days * 86400, &y, &m, &d, nullptr, nullptr, nullptr);
    return y * 10000 + m * 100 + d;
}

// Trader i named name (as alias and BBS name) in a Merchant Cruiser with 20
// holds in sector; the rest of the record is zero.
inline player_rec& bench_new_trader(int i, const char* name, int32_t sector) {
    player_rec& p = db.players[i];
    p = player_rec{};
    p.in_use = 1;
    snprintf(p.alias, sizeof p.alias, "%s", name);
    snprintf(p.bbs_name, sizeof p.bbs_name, "%s", name);
    p.ship_type = 1;
    p.holds = 20;
    p.sector = sector;
    return p;
}

// Trader i in a Merchant Cruiser with 500 fighters, in a sector outside FedSpace
// chosen by i; the rest of the record is zero.
inline player_rec& bench_trader(int i, int32_t sectors) {
    char name[24];
    snprintf(name, sizeof name, "Trader %d", i + 1);
    player_rec& p = bench_new_trader(i, name, 11 + (i * 7) % (sectors - 11));
    p.fighters = 500;
    return p;
}

// Fighters and mines of trader i guarding the sector he stands in.
inline void bench_guards(int i) {
    sector_rec& s = db.sectors[db.players[i].sector];
    s.fighters = 100;
    s.fig_owner = i + 1;
    s.armids = 10;
    s.armid_owner = i + 1;
}

// Planet i with colonists, in a sector outside FedSpace chosen by i, owned and
// made by one of the traders.
inline planet_rec& bench_planet(int i, int32_t sectors, int32_t traders) {
    planet_rec& pl = db.planets[i];
    pl = planet_rec{};
    pl.in_use = 1;
    pl.ptype = static_cast<uint8_t>(i % 7);
    snprintf(pl.name, sizeof pl.name, "World %d", i);
    pl.sector = 11 + (i * 13) % (sectors - 11);
    pl.owner = 1 + i % traders;
    pl.creator = pl.owner;
    for (int k = 0; k < 3; k++) pl.colonists[k] = 1000 + i % 5000;
    return pl;
}

// 1 when nothing in the sector can stop or harm a ship that comes in.
inline bool bench_quiet_sector(int32_t s) {
    const sector_rec& r = db.sectors[s];
    if (in_fedspace(s) || r.navhaz > 0 || r.fighters > 0 || r.armids > 0 || r.limpets > 0) return false;
    for (int i = 0; i < db.hdr.num_npcs; i++)
        if (db.npcs[i].in_use && db.npcs[i].sector == s) return false;
    return true;
}

// A two-way lane between two quiet sectors outside FedSpace, for moving back and
// forth without hazards; *a stays 0 when the universe has none.
inline void bench_quiet_lane(int32_t* a, int32_t* b) {
    for (int32_t s = 11; s <= db.hdr.num_sectors && !*a; s++) {
        if (!bench_quiet_sector(s)) continue;
        for (int32_t w : db.sectors[s].warps)
            if (w > 0 && bench_quiet_sector(w) && warp_exists(w, s)) {
                *a = s, *b = w;
                break;
            }
    }
}

// Times the door from process start to the title banner's top border, for the
// DOOR32.SYS that lies in dir.
inline void bench_start_to_banner(benchmark::State& state, const std::string& dir) {
    for (auto _ : state) {
        zq_node n = node_start({"-NOLOCAL", "-P", dir, "-D", dir + "/DOOR32.SYS"});
        if (!node_expect(n, "+-----", 10000)) state.SkipWithError("no banner");
        state.PauseTiming();
        node_hangup(n);
        node_wait_exit(n);
        state.ResumeTiming();
    }
}
