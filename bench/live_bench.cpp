// How soon one node sees what another does. A node at its prompt asks the event
// ring for news once a second, so an arrival should show within about one poll
// period, and a burst of events waiting in the ring should show in that one poll
// (batches fetched one after another), not one batch a second.
//
// arrival_seen_by_a_second_node: Bravo warps into Alpha's sector; the time from
// his keys to the notice on Alpha's screen, and that time as a share of the
// one-second poll period.
// burst_of_forty_events: forty bulletins posted at once; the time from the first
// to the last on Alpha's screen, as a share of the poll period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

#include "bench_kit.h"
#include "term/term.h"

namespace {

constexpr double poll_period_ms = 1000.0;

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A 100-sector game without non-player traders, Alpha and Bravo registered in Sol.
struct two_traders {
    temp_game_dir dir;
    int32_t adjacent = 0;  // a sector one warp from Sol
    caller alpha, bravo;

    two_traders() {
        const std::string cfg = "Sectors = 100\r\nMaxPlayers = 10\r\nFerrengi = 0\r\nAliens = 0\r\n";
        bench_open_new_game(dir, cfg);
        db_lock();
        const char* names[] = {"Alpha", "Bravo"};
        for (int i = 0; i < 2; i++) {
            player_rec& p = db.players[i];
            p = player_rec{};
            p.in_use = 1;
            str_ncpy(p.alias, names[i], sizeof p.alias);
            str_ncpy(p.bbs_name, names[i], sizeof p.bbs_name);
            p.ship_type = 1;
            p.holds = 20;
            p.sector = 1;
            p.turns = 30000;
            p.turns_day = plat_today();
            p.fedcomm_on = 1;
            p.last_login = plat_now();
            db_dirty_pl(i);
        }
        db_unlock();
        adjacent = db.sectors[1].warps[0];
        db_close();
        enter(alpha, "Alpha", 1);
        enter(bravo, "Bravo", 2);
        if (!see(alpha, "Bravo has entered the game.")) std::abort();
    }
    void enter(caller& c, const std::string& name, int node) {
        const std::string drop = dir.path + "/node" + std::to_string(node);
        std::filesystem::create_directories(drop);
        write_door32(drop, 0, name, name, node, 60);
        c.node = node_start({"-D", drop + "/DOOR32.SYS", "DATA=" + dir.path, "-NOLOCAL", "-I", "3600"});
        if (!see(c, "[Pause]", 20000)) std::abort();
        type(c, " ");
        if (!see(c, "(?=Help)? ", 20000)) std::abort();
    }
};

void arrival_seen_by_a_second_node(benchmark::State& state) {
    two_traders g;
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        type(g.bravo, std::to_string(g.adjacent) + "\r");
        if (!see(g.bravo, "(?=Help)? ") || !see(g.alpha, "Bravo warps out of the sector.")) {
            state.SkipWithError("Bravo did not leave");
            break;
        }
        const double sent = now_ms();
        type(g.bravo, "1\r");
        if (!see(g.alpha, "Bravo warps into the sector", 5000) || !see(g.bravo, "(?=Help)? ")) {
            state.SkipWithError("the arrival never showed");
            break;
        }
        total += now_ms() - sent;
        n++;
    }
    if (n > 0) {
        state.counters["latency_ms"] = total / n;
        state.counters["share_of_poll_period"] = total / n / poll_period_ms;
    }
}
BENCHMARK(arrival_seen_by_a_second_node)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void burst_of_forty_events(benchmark::State& state) {
    two_traders g;
    double total = 0;
    int n = 0, round = 0;
    for (auto _ : state) {
        round++;
        if (db_open(g.dir.path.c_str()) != 0) std::abort();
        db_lock();
        for (int i = 1; i <= 40; i++) evt_post(evt_global, 0, 0, "Bulletin %d of 40, round %d.", i, round);
        db_unlock();
        db_close();
        const std::string tail = " of 40, round " + std::to_string(round) + ".";
        if (!see(g.alpha, "Bulletin 1" + tail, 5000)) {
            state.SkipWithError("the bulletins never showed");
            break;
        }
        const double first = now_ms();
        if (!see(g.alpha, "Bulletin 40" + tail, 5000)) {
            state.SkipWithError("the burst stopped");
            break;
        }
        total += now_ms() - first;
        n++;
    }
    if (n > 0) {
        state.counters["first_to_last_ms"] = total / n;
        state.counters["share_of_poll_period"] = total / n / poll_period_ms;
    }
}
BENCHMARK(burst_of_forty_events)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
