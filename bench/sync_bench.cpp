// What waiting for the disk costs (DiskSync = 1 against 0): one move of a trader,
// lock and arrival included, and the nightly pass, on a game of the default size
// (1000 sectors, 200 traders) in the system's temporary directory. Both settings
// of each come from the same run; their ratio is the figure to read.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "maint/maint.h"
#include "nav/nav.h"
#include "rules/rules.h"
#include "session/session.h"
#include "setup/config.h"
#include "universe/universe.h"

#include "bench_kit.h"

namespace fs = std::filesystem;

namespace {

// One universe for the whole run, its files kept aside so that every pass starts
// from the same game; removed at exit.
struct bench_game {
    std::string dir, snapshot;
    bool ok = false;

    bench_game() {
        char tmpl[] = "/tmp/zq64-sync-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        snapshot = dir + ".snapshot";
        config_rec c;
        cfg_defaults(c);
        cfg = c;
        if (cosmogen_from(dir.c_str(), c, 0, cosmo_origin{1700000000, 20231114, 7}) != 0) return;
        if (db_open(dir.c_str()) != 0) return;
        db_lock();
        db.hdr.last_maint_day = day_before(1);
        const int32_t now = plat_now();
        for (int i = 0; i < db.hdr.max_players; i++) {
            player_rec& p = bench_trader(i, db.hdr.num_sectors);
            p.credits = 10000 + i;
            p.last_login = now - 3600;
            db_dirty_pl(i);
        }
        db_unlock();
        db_close();
        fs::create_directories(snapshot);
        for (const auto& e : fs::directory_iterator(dir)) fs::copy_file(e.path(), snapshot / e.path().filename());
        ok = true;
    }
    ~bench_game() {
        db_close();
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::remove_all(snapshot, ec);
    }
    void restore() const {
        for (const auto& e : fs::directory_iterator(snapshot))
            fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    }
};

bench_game& game() {
    static bench_game g;
    return g;
}

// A trader moving back and forth along a two-way lane between two quiet sectors;
// no caller is connected, the text goes nowhere. Argument: DiskSync.
void move(benchmark::State& state) {
    bench_game& g = game();
    if (!g.ok || db_open(g.dir.c_str()) != 0) {
        state.SkipWithError("no game");
        return;
    }
    db_sync_writes = static_cast<int>(state.range(0));
    int32_t a = 0, b = 0;
    bench_quiet_lane(&a, &b);
    me = 0;
    db.players[0].sector = a;
    db.players[0].online = 1;
    expl_load(0);
    int32_t next = b;
    for (auto _ : state) {
        db.players[0].turns = 1000;
        if (!a || move_one(next, ap_normal) != 0) {
            state.SkipWithError("the move failed");
            break;
        }
        next = next == a ? b : a;
    }
    db_close();
    db_sync_writes = 1;
    state.SetLabel(state.range(0) ? "DiskSync = 1" : "DiskSync = 0");
}
BENCHMARK(move)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The nightly pass as the first session of a day runs it. Argument: DiskSync.
void maintenance(benchmark::State& state) {
    bench_game& g = game();
    db_sync_writes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        g.restore();
        if (!g.ok || db_open(g.dir.c_str()) != 0) state.SkipWithError("no game");
        state.ResumeTiming();
        maintenance_check();
        state.PauseTiming();
        if (db.hdr.last_maint_day != plat_today()) state.SkipWithError("no pass ran");
        db_close();
        state.ResumeTiming();
    }
    db_sync_writes = 1;
    state.SetLabel(state.range(0) ? "DiskSync = 1" : "DiskSync = 0");
}
BENCHMARK(maintenance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
