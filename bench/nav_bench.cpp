// Route search and one autopilot step on a 20000-sector Cosmogen universe. The
// route search is measured beside a bare breadth-first search over the same warp
// arrays and the same sector pairs, so the two figures of one run compare.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_kit.h"
#include "db/db.h"
#include "db/sidefiles.h"
#include "nav/nav.h"
#include "rules/rules.h"
#include "session/session.h"
#include "setup/config.h"
#include "term/term.h"
#include "universe/universe.h"

namespace {

constexpr int32_t universe_sectors = 20000;
constexpr int pair_count = 1024;

// One universe for the whole run, in a directory removed at exit.
struct bench_game {
    std::filesystem::path dir;
    std::vector<std::pair<int, int>> pairs;  // start, destination
    bool ok = false;

    bench_game() {
        std::random_device rd;
        do {
            dir = std::filesystem::temp_directory_path() / ("zq64-nav-bench-" + std::to_string(rd()));
        } while (!std::filesystem::create_directory(dir));
        config_rec c;
        cfg_defaults(c);
        c.sectors = universe_sectors;
        const std::string d = dir.string();
        if (cosmogen_from(d.c_str(), c, 0, cosmo_origin{1700000000, 20231114, 7}) != 0) return;
        if (db_open(d.c_str()) != 0) return;
        std::mt19937 gen(42);
        std::uniform_int_distribution<int> pick(1, db.hdr.num_sectors);
        for (int i = 0; i < pair_count; i++) pairs.emplace_back(pick(gen), pick(gen));
        // A trader at the keyboard, with an avoid list the plotter has to honour.
        me = 0;
        player_rec& p = db.players[0];
        p.in_use = 1;
        p.online = 1;
        str_ncpy(p.alias, "Bench", sizeof p.alias);
        p.ship_type = 1;
        for (int k = 0; k < 10; k++) p.avoids[k] = 100 + 37 * k;
        expl_load(0);
        ok = true;
    }
    ~bench_game() {
        db_close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

bench_game& game() {
    static bench_game g;
    return g;
}

// The plain search the route search is held against: parents filled per call,
// a queue, the six lanes of each sector, the path walked back.
int bare_bfs(int start, int dest, int* route, std::vector<int32_t>& parent, std::vector<int32_t>& queue) {
    const int32_t n = db.hdr.num_sectors;
    std::fill(parent.begin(), parent.begin() + n + 1, -1);
    parent[start] = 0;
    int32_t head = 0, tail = 0;
    queue[tail++] = start;
    while (head < tail && parent[dest] < 0) {
        int32_t cur = queue[head++];
        for (int32_t w : db.sectors[cur].warps) {
            if (w < 1 || w > n || parent[w] >= 0) continue;
            parent[w] = cur;
            queue[tail++] = w;
        }
    }
    if (parent[dest] < 0) return 0;
    int len = 0;
    for (int32_t s = dest; s != start && len < route_max - 1; s = parent[s]) route[len++] = s;
    route[len++] = start;
    return len;
}

void BM_PlotCourse(benchmark::State& state) {
    bench_game& g = game();
    if (!g.ok) {
        state.SkipWithError("no universe");
        return;
    }
    std::vector<int> route(route_max);
    size_t i = 0;
    int64_t hops = 0;
    for (auto _ : state) {
        auto [a, b] = g.pairs[i++ % g.pairs.size()];
        int n = plot_course(a, b, route.data(), route_max, 1);
        hops += n > 0 ? n - 1 : 0;
        benchmark::DoNotOptimize(route.data());
    }
    state.counters["hops"] = benchmark::Counter(static_cast<double>(hops), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlotCourse)->Unit(benchmark::kMicrosecond);

void BM_BareBfs(benchmark::State& state) {
    bench_game& g = game();
    if (!g.ok) {
        state.SkipWithError("no universe");
        return;
    }
    std::vector<int> route(route_max);
    std::vector<int32_t> parent(db.hdr.num_sectors + 1), queue(db.hdr.num_sectors + 1);
    size_t i = 0;
    int64_t hops = 0;
    for (auto _ : state) {
        auto [a, b] = g.pairs[i++ % g.pairs.size()];
        int n = a == b ? 1 : bare_bfs(a, b, route.data(), parent, queue);
        hops += n > 0 ? n - 1 : 0;
        benchmark::DoNotOptimize(route.data());
    }
    state.counters["hops"] = benchmark::Counter(static_cast<double>(hops), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BareBfs)->Unit(benchmark::kMicrosecond);

// One autopilot step, lock and arrival included, back and forth along a two-way
// lane between two quiet sectors. No caller is connected: the text goes nowhere.
void BM_AutopilotStep(benchmark::State& state) {
    bench_game& g = game();
    if (!g.ok) {
        state.SkipWithError("no universe");
        return;
    }
    int32_t a = 0, b = 0;
    bench_quiet_lane(&a, &b);
    if (!a) {
        state.SkipWithError("no quiet lane");
        return;
    }
    player_rec& p = db.players[0];
    p.sector = a;
    p.turns = 1 << 30;
    int32_t next = b;
    for (auto _ : state) {
        if (move_one(next, ap_normal) != 0) {
            state.SkipWithError("the step failed");
            break;
        }
        next = next == a ? b : a;
        if (db.players[0].turns < 1000) db.players[0].turns = 1 << 30;
    }
}
BENCHMARK(BM_AutopilotStep)->Unit(benchmark::kMicrosecond);

}  // namespace
