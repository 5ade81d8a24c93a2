// The daily maintenance on a full-size game (20000 sectors, 2000 traders, 5000
// planets): the pass itself, and what it adds to the first login of a day
// compared with any other login.
//
// Every iteration starts from the same prepared files: 2000 traders in use (5% of
// them idle long enough to be removed, each with fighters, mines, a planet and
// mail), 5000 planets with colonists and a citadel under construction, a week and
// a half of daily log, and every Ferrengi holding a grudge (each then chases its
// target over the whole lane network).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "maint/maint.h"
#include "platform/platform.h"
#include "setup/config.h"
#include "support/session_driver.h"
#include "universe/universe.h"

#include "bench_kit.h"

namespace fs = std::filesystem;

namespace {

constexpr int traders = 2000, planets = 5000, sectors = 20000;

struct prepared_game {
    std::string dir, snapshot;
    int ferrengi, aliens;

    prepared_game(int ferrengi_wanted, int aliens_wanted) : ferrengi(ferrengi_wanted), aliens(aliens_wanted) {
        char tmpl[] = "/tmp/zq64-maint-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        snapshot = dir + ".snapshot";
        FILE* f = fopen((dir + "/ZQ64.CFG").c_str(), "wb");
        fprintf(f, "Sectors = %d\r\nMaxPlayers = %d\r\nMaxPlanets = %d\r\nFerrengi = %d\r\nAliens = %d\r\nLocalEcho = 0\r\n",
                sectors, traders, planets, ferrengi, aliens);
        fclose(f);
        cfg_defaults(cfg);
        cfg.sectors = sectors;
        cfg.max_players = traders;
        cfg.max_planets = planets;
        cfg.ferrengi = ferrengi;
        cfg.aliens = aliens;
        if (cosmogen(dir.c_str(), cfg, 0) != 0) std::abort();
        fill();
        fs::create_directories(snapshot);
        for (const auto& e : fs::directory_iterator(dir))
            fs::copy_file(e.path(), snapshot + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing);
        write_door32(dir, 0, "Trader 1", "Trader 1", 1, 60);
    }
    ~prepared_game() {
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::remove_all(snapshot, ec);
    }

    void fill() {
        if (db_open(dir.c_str()) != 0) std::abort();
        db_lock();
        const int32_t now = plat_now();
        db.hdr.last_maint_day = day_before(1);
        db.hdr.inactive_days = 30;
        db.hdr.bank_interest_tenths = 5;
        for (int i = 0; i < traders; i++) {
            player_rec& p = bench_trader(i, sectors);
            p.credits = 10000 + i;
            p.bank = 50000;
            p.corp = i % 20 == 0 ? 1 + i / 20 % db.hdr.max_corps : 0;
            p.cloaked = i % 3 == 0;
            const bool idle = i % 20 == 7;
            p.last_login = idle ? now - 40 * 86400 : now - 3600;
            db_dirty_pl(i);
            if (idle) bench_guards(i);
        }
        for (int i = 1; i < planets; i++) {
            planet_rec& pl = bench_planet(i, sectors, traders);
            pl.cit_building = i % 10 == 0 ? 1 : 0;
            pl.cit_days = 2;
            db_dirty_pn(i);
        }
        for (int i = 0; i < db.hdr.num_npcs; i++) {
            npc_rec& n = db.npcs[i];
            if (n.in_use && n.kind == npc_ferrengi) n.grudge = 1 + (i * 37) % traders;
            db_dirty_npc(i);
        }
        db_unlock();
        for (int i = 7; i < traders; i += 20) {
            mail_send(i, "Ship's computer", "Your ship awaits you.", 1);
            mail_send(i, "A friend", "Where are you?", 0);
        }
        for (int d = 10; d >= 0; d--) {
            std::string line;
            for (int k = 0; k < 100; k++) line += std::to_string(day_before(d)) + " Something happened somewhere.\n";
            FILE* log = fopen((dir + "/zq_news.txt").c_str(), d == 10 ? "wb" : "ab");
            fputs(line.c_str(), log);
            fclose(log);
        }
        db_close();
    }

    // Puts the prepared files back: maintenance is due again.
    void restore() const {
        for (const auto& e : fs::directory_iterator(snapshot))
            fs::copy_file(e.path(), dir + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing);
    }
};

prepared_game& game(int ferrengi, int aliens) {
    static prepared_game usual(12, 8);
    if (ferrengi == 12 && aliens == 8) return usual;
    static prepared_game crowded(100, 100);
    return crowded;
}

// The pass as the first session of a day runs it: a refresh, the due-date check
// and the whole pass in one lock hold, including writing back every changed record.
void maintenance_pass(benchmark::State& state) {
    prepared_game& g = game(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    cfg.ferrengi = g.ferrengi;
    cfg.aliens = g.aliens;
    for (auto _ : state) {
        state.PauseTiming();
        g.restore();
        if (db_open(g.dir.c_str()) != 0) state.SkipWithError("cannot open");
        state.ResumeTiming();
        maintenance_check();
        state.PauseTiming();
        if (db.hdr.last_maint_day != plat_today()) state.SkipWithError("no pass ran");
        state.counters["npc_slots"] = db.hdr.num_npcs;
        db_close();
        state.ResumeTiming();
    }
}
BENCHMARK(maintenance_pass)->Args({12, 8})->Args({100, 100})->Unit(benchmark::kMillisecond)->Iterations(10);

// Process start to the title banner, which comes right after the maintenance
// check: with the day's pass due (first login of the day) and with it done.
void login_to_banner(benchmark::State& state) {
    prepared_game& g = game(12, 8);
    const bool first_of_day = state.range(0) != 0;
    g.restore();
    if (!first_of_day) {  // today's pass is done before the clock starts
        if (db_open(g.dir.c_str()) != 0) state.SkipWithError("cannot open");
        maintenance_check();
        db_close();
    }
    for (auto _ : state) {
        if (first_of_day) {
            state.PauseTiming();
            g.restore();
            state.ResumeTiming();
        }
        zq_node n = node_start({"-NOLOCAL", "DATA=" + g.dir, "-D", g.dir + "/DOOR32.SYS"});
        if (!node_expect(n, "+-----", 20000)) state.SkipWithError("no banner");
        state.PauseTiming();
        node_hangup(n);
        node_wait_exit(n);
        state.ResumeTiming();
    }
    state.SetLabel(first_of_day ? "first login of the day" : "later login");
}
BENCHMARK(login_to_banner)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
