// Many nodes moving at once, each a real door process driven over its socket.
//
// nodes_moving/N: N nodes (1, 8, 16, 32) move back and forth between two
// neighbouring sectors as fast as their doors answer, for a few seconds. Reports
// moves per second (all nodes together), the latency of a move (the sector typed
// to the next command prompt) at the 50th, 90th and 99th percentile, the CPU the
// doors spent per move, and that CPU as a ratio to one node alone.
// nodes_moving_apart/N: the same, each node in its own copy of the game, so that
// nothing is shared: what its CPU per move grows by is the machine's (N doors
// taking turns on its cores), not the game's. nodes_moving then also reports its
// CPU per move as a ratio to the apart run with as many nodes.
// nodes_held_within_100ms: nodes that move at a caller's pace (one move a second
// each, a little jitter) are added in steps until a move's 99th percentile
// latency passes 100 ms; reports the most nodes that stayed within it.
//
// ZQ64_LOAD_SECONDS sets the seconds each measurement runs (default 5).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "db/db.h"
#include "platform/platform.h"
#include "support/session_driver.h"
#include "support/temp_game.h"
#include "term/term.h"

#include "bench_kit.h"

namespace {

constexpr int max_nodes = 128;
constexpr int max_samples = 40000;  // per node

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int run_seconds() { return bench_seconds("ZQ64_LOAD_SECONDS", 5); }

// CPU time (user + system, in clock ticks) a process has used so far.
long cpu_ticks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = stat.rfind(')');
    if (at == std::string::npos) return 0;
    // Fields after the name: state is field 3; utime and stime are 14 and 15.
    std::vector<std::string> f;
    size_t p = at + 2;
    while (p < stat.size() && f.size() < 13) {
        size_t q = stat.find(' ', p);
        f.push_back(stat.substr(p, q - p));
        p = q == std::string::npos ? stat.size() : q + 1;
    }
    return f.size() >= 13 ? std::atol(f[11].c_str()) + std::atol(f[12].c_str()) : 0;
}

// What the nodes share with the benchmark.
struct shared_run {
    std::atomic<int> ready;         // nodes at their prompt
    std::atomic<int> go;            // start moving
    std::atomic<int> stop;          // stop moving
    std::atomic<int> failed;
    long cpu[max_nodes];            // door CPU ticks spent while moving
    int count[max_nodes];
    float latency[max_nodes][max_samples];
};

// A neighbour with a lane back, so a trader can go to and fro with plain moves.
int32_t two_way_neighbour(int32_t s) {
    for (int32_t w : db.sectors[s].warps)
        if (w != 0 && std::find(std::begin(db.sectors[w].warps), std::end(db.sectors[w].warps), s) !=
                          std::end(db.sectors[w].warps))
            return w;
    return 0;
}

// A game of 1000 sectors with nothing in the way: no hazards, mines, fighters
// or non-player traders, and room for every node's trader.
struct load_game {
    temp_game_dir dir;
    std::vector<int32_t> home, away;  // each trader moves between these two

    load_game() {
        const std::string cfg = "Sectors = 1000\r\nMaxPlayers = " + std::to_string(max_nodes) +
                                "\r\nFerrengi = 0\r\nAliens = 0\r\n";
        bench_open_new_game(dir, cfg);
        db_lock();
        for (int32_t s = 1; s <= db.hdr.num_sectors; s++) {
            sector_rec& r = db.sectors[s];
            r.navhaz = 0;
            r.fighters = r.fig_owner = 0;
            r.armids = r.limpets = r.armid_owner = r.limpet_owner = 0;
            db_dirty_sec(s);
        }
        int32_t start = 11;
        for (int i = 0; i < max_nodes; i++) {
            char name[24];
            std::snprintf(name, sizeof name, "Mover%03d", i + 1);
            while (two_way_neighbour(start) == 0) start++;
            player_rec& p = bench_new_trader(i, name, start);
            p.prev_sector = start;
            start += 7;
            p.turns = 2000000000;
            p.turns_day = plat_today();
            p.last_login = plat_now();
            db_dirty_pl(i);
            home.push_back(p.sector);
            away.push_back(two_way_neighbour(p.sector));
        }
        db_unlock();
        db_close();
    }
};

// One node: logs in, waits for the start, moves until told to stop (pace_ms
// between moves, 0 for as fast as the door answers), and records each move's
// latency and the door's CPU over the moving.
// The directory node i plays in: the shared game, or a copy of its files of its
// own when the nodes run apart.
std::string node_game(const load_game& g, int i, bool apart) {
    if (!apart) return g.dir.path;
    namespace fs = std::filesystem;
    const std::string dir = g.dir.path + "/apart" + std::to_string(i + 1);
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(g.dir.path))
        if (e.is_regular_file())
            fs::copy_file(e.path(), dir + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing);
    return dir;
}

[[noreturn]] void node_main(int i, const load_game& g, shared_run* run, int pace_ms, bool apart) {
    char alias[16];
    std::snprintf(alias, sizeof alias, "Mover%03d", i + 1);
    const std::string name = alias;
    const std::string drop = g.dir.path + "/node" + std::to_string(i + 1);
    mkdir(drop.c_str(), 0755);
    write_door32(drop, 0, name, name, i + 1, 600);
    zq_node n = node_start({"-D", drop + "/DOOR32.SYS", "DATA=" + node_game(g, i, apart), "-NOLOCAL", "-I", "3600"});
    auto fail = [&] {
        run->failed.fetch_add(1);
        run->ready.fetch_add(1);
        node_hangup(n);
        node_wait_exit(n, 5000);
        _exit(1);
    };
    if (!node_expect(n, "[Pause]", 60000)) fail();
    node_send(n, " ");
    if (!node_expect(n, "(?=Help)? ", 60000)) fail();
    run->ready.fetch_add(1);
    while (!run->go.load()) usleep(1000);

    std::mt19937 rng(static_cast<uint32_t>(i) * 7919u + 1);
    const long cpu0 = cpu_ticks(n.pid);
    int32_t there = g.away[i];
    int k = 0;
    double next = now_ms();
    while (!run->stop.load() && k < max_samples) {
        if (pace_ms > 0) {
            next += pace_ms / 2 + static_cast<int>(rng() % static_cast<uint32_t>(pace_ms));
            double wait = next - now_ms();
            if (wait > 0) usleep(static_cast<useconds_t>(wait * 1000));
        }
        node_send(n, "M");
        if (!node_expect(n, "To which sector?", 60000)) fail();
        const double t = now_ms();
        node_send(n, std::to_string(there) + "\r");
        // The move itself, then the prompt that answers it.
        if (!node_expect(n, "Warping to Sector", 60000) || !node_expect(n, "(?=Help)? ", 60000)) fail();
        run->latency[i][k++] = static_cast<float>(now_ms() - t);
        there = there == g.away[i] ? g.home[i] : g.away[i];
        n.out.erase(0, n.mark);  // keep the search short
        n.mark = 0;
    }
    run->cpu[i] = cpu_ticks(n.pid) - cpu0;
    run->count[i] = k;
    // Home again, where the next run starts.
    if (there == g.home[i]) {
        node_send(n, "M");
        if (!node_expect(n, "To which sector?", 60000)) fail();
        node_send(n, std::to_string(there) + "\r");
        if (!node_expect(n, "(?=Help)? ", 60000)) fail();
    }
    node_hangup(n);
    node_wait_exit(n, 10000);
    _exit(0);
}

struct load_result {
    double moves_per_s = 0, p50 = 0, p90 = 0, p99 = 0, cpu_us_per_move = 0;
    bool ok = false;
};

load_result run_load(const load_game& g, int nodes, int pace_ms, int seconds, bool apart = false) {
    auto* run = static_cast<shared_run*>(
        mmap(nullptr, sizeof(shared_run), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (run == MAP_FAILED) std::abort();
    new (run) shared_run{};
    std::vector<pid_t> pids;
    for (int i = 0; i < nodes; i++) {
        pid_t pid = fork();
        if (pid == 0) node_main(i, g, run, pace_ms, apart);
        pids.push_back(pid);
    }
    while (run->ready.load() < nodes) usleep(10000);
    const double t0 = now_ms();
    run->go.store(1);
    usleep(static_cast<useconds_t>(seconds) * 1000000u);
    run->stop.store(1);
    const double elapsed_s = (now_ms() - t0) / 1000.0;
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);

    load_result r;
    std::vector<float> all;
    long cpu = 0;
    for (int i = 0; i < nodes; i++) {
        all.insert(all.end(), run->latency[i], run->latency[i] + run->count[i]);
        cpu += run->cpu[i];
    }
    r.ok = run->failed.load() == 0 && !all.empty();
    if (r.ok) {
        std::sort(all.begin(), all.end());
        auto pct = [&](double q) { return all[std::min(all.size() - 1, static_cast<size_t>(q * all.size()))]; };
        r.moves_per_s = all.size() / elapsed_s;
        r.p50 = pct(0.50);
        r.p90 = pct(0.90);
        r.p99 = pct(0.99);
        r.cpu_us_per_move = cpu * 1e6 / sysconf(_SC_CLK_TCK) / all.size();
    }
    munmap(run, sizeof(shared_run));
    return r;
}

load_game& game() {
    static load_game g;
    return g;
}

// CPU per move of one node alone, shared and apart; of each number of nodes apart.
double cpu_one_node[2] = {0, 0};
std::map<int, double> cpu_apart;

void run_moving(benchmark::State& state, bool apart) {
    const int nodes = static_cast<int>(state.range(0));
    load_result r;
    for (auto _ : state) {
        r = run_load(game(), nodes, 0, run_seconds(), apart);
        if (!r.ok) state.SkipWithError("a node failed to log in or move");
    }
    if (nodes == 1) cpu_one_node[apart] = r.cpu_us_per_move;
    if (apart) cpu_apart[nodes] = r.cpu_us_per_move;
    state.counters["moves_per_s"] = r.moves_per_s;
    state.counters["p50_ms"] = r.p50;
    state.counters["p90_ms"] = r.p90;
    state.counters["p99_ms"] = r.p99;
    state.counters["cpu_us_per_move"] = r.cpu_us_per_move;
    if (cpu_one_node[apart] > 0) state.counters["cpu_per_move_vs_1_node"] = r.cpu_us_per_move / cpu_one_node[apart];
    if (!apart && cpu_apart[nodes] > 0) state.counters["cpu_per_move_vs_apart"] = r.cpu_us_per_move / cpu_apart[nodes];
}

void nodes_moving_apart(benchmark::State& state) { run_moving(state, true); }
void nodes_moving(benchmark::State& state) { run_moving(state, false); }
BENCHMARK(nodes_moving_apart)->Arg(1)->Arg(8)->Arg(16)->Arg(32)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(nodes_moving)->Arg(1)->Arg(8)->Arg(16)->Arg(32)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void nodes_held_within_100ms(benchmark::State& state) {
    int held = 0;
    double p99_at_held = 0, p99_beyond = 0;
    for (auto _ : state) {
        for (int nodes : {8, 16, 32, 48, 64, 96, 128}) {
            load_result r = run_load(game(), nodes, 1000, run_seconds());
            if (!r.ok || r.p99 > 100.0) {
                p99_beyond = r.p99;
                break;
            }
            held = nodes;
            p99_at_held = r.p99;
        }
    }
    state.counters["nodes_held"] = held;
    state.counters["p99_ms_at_held"] = p99_at_held;
    state.counters["p99_ms_next_step"] = p99_beyond;
}
BENCHMARK(nodes_held_within_100ms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
