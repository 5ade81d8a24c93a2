// What idle nodes cost the machine. A logged-in node waiting at a prompt asks the
// event ring for news once a second (the lock and one small read of the header)
// and writes its heartbeat once a minute; around that, the terminal's key wait
// wakes up in short slices to look for keys and watch the call's clocks.
//
// idle_nodes runs 64 real door processes on one quiet game for a fixed wall time,
// either logged in at the command prompt (key wait and event polling) or waiting
// at the new-trader alias prompt before login (the key wait alone: no trader, so
// no polling), and reports their CPU time together as a percentage of one core
// and the file reads each node makes per second. The CPU time is the scheduler's
// own count of time on a processor (/proc/<pid>/schedstat), read at the start and
// the end of the window, so start-up and login are not counted.
//
// poll_events_quiet and poll_events_with_heartbeat time the polling alone inside
// this process, which is what 64 nodes pay 64 times a second (and 64 times a
// minute for the heartbeat).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "session/events.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "support/session_driver.h"
#include "support/temp_game.h"
#include "term/term.h"

#include "bench_kit.h"

namespace {

constexpr int nodes = 64;

// Nanoseconds the process has spent on a processor.
int64_t cpu_ns(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    int64_t ns = 0;
    in >> ns;
    return ns;
}

// Read-type system calls the process has made (file reads; socket polls are not
// counted).
int64_t read_calls(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    int64_t v = 0;
    while (in >> key >> v)
        if (key == "syscr:") return v;
    return 0;
}

struct quiet_game {
    temp_game_dir tmp;
    std::string dir = tmp.path;
    explicit quiet_game(int sectors = 1000) {
        FILE* f = fopen((dir + "/ZQ64.CFG").c_str(), "wb");
        fprintf(f, "Sectors = %d\r\nMaxPlayers = 100\r\nLocalEcho = 0\r\n", sectors);
        fclose(f);
        std::string out, err;
        if (run_zq64({"DATA=" + dir, "MAINT"}, &out, &err) != 0) std::abort();
        if (db_open(dir.c_str()) != 0) std::abort();
        db_lock();
        for (int i = 0; i < nodes; i++) {
            char name[24];
            snprintf(name, sizeof name, "Idler %d", i + 1);
            player_rec& p = bench_new_trader(i, name, 1 + i % 10);
            p.turns = 250;
            p.turns_day = plat_today();
            p.fedcomm_on = 1;
            p.hails_on = 1;
            p.last_login = plat_now();
            db_dirty_pl(i);
        }
        db_unlock();
        db_close();
    }
};

// The playing node of idle_nodes: trader 65 flies between sectors far from the
// idlers ten times a second, each move a lock, his record and a sector written
// back, and the two sector events every move posts.
struct player_node {
    pid_t pid = -1;
    explicit player_node(const std::string& dir) {
        pid = fork();
        if (pid != 0) return;
        if (db_open(dir.c_str()) != 0) _exit(1);
        const int me_idx = nodes;
        for (int32_t k = 0;; k++) {
            db_lock();
            player_rec& p = db.players[me_idx];
            const int32_t from = p.sector, to = 100 + k % 200;
            p.in_use = 1;
            p.sector = to;
            p.turns = 250;
            db_dirty_pl(me_idx);
            db.sectors[to].navhaz = 0;
            db_dirty_sec(to);
            evt_post(evt_sector, from, me_idx + 1, "Player warps out of the sector.");
            evt_post(evt_sector, to, me_idx + 1, "Player warps into the sector.");
            db_unlock();
            usleep(100000);
        }
    }
    ~player_node() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

void idle_nodes(benchmark::State& state) {
    const int window_s = static_cast<int>(state.range(0));
    const bool logged_in = state.range(1) != 0;
    const int sectors = static_cast<int>(state.range(2));
    const bool one_playing = state.range(3) != 0;
    quiet_game g(sectors);
    std::vector<std::unique_ptr<zq_node>> callers;
    for (int i = 0; i < nodes; i++) {
        std::string drop = g.dir + "/node" + std::to_string(i + 1);
        std::filesystem::create_directories(drop);
        // A BBS name the game does not know leaves the caller at the alias prompt.
        std::string name = (logged_in ? "Idler " : "Stranger ") + std::to_string(i + 1);
        write_door32(drop, 0, name, "Idler", i + 1, 60);
        callers.push_back(std::make_unique<zq_node>(
            node_start({"-D", drop + "/DOOR32.SYS", "DATA=" + g.dir, "-NOLOCAL", "-I", "3600"})));
        zq_node& n = *callers.back();
        if (!logged_in) {
            if (!node_expect(n, "What alias would you like", 20000)) state.SkipWithError("no alias prompt");
            continue;
        }
        if (!node_expect(n, "[Pause]", 20000)) state.SkipWithError("no welcome screens");
        node_send(n, " ");
        if (!node_expect(n, "(?=Help)? ", 20000)) state.SkipWithError("no command prompt");
    }
    // Let the last "has entered the game" announcements reach every node.
    for (int k = 0; k < 30; k++)
        for (auto& n : callers) node_drain(*n, 5);
    std::unique_ptr<player_node> player;
    if (one_playing) player = std::make_unique<player_node>(g.dir);

    for (auto _ : state) {
        std::vector<int64_t> cpu0, reads0;
        for (auto& n : callers) {
            cpu0.push_back(cpu_ns(n->pid));
            reads0.push_back(read_calls(n->pid));
        }
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(window_s));
        const double wall_ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        int64_t cpu = 0, reads = 0;
        for (size_t i = 0; i < callers.size(); i++) {
            cpu += cpu_ns(callers[i]->pid) - cpu0[i];
            reads += read_calls(callers[i]->pid) - reads0[i];
        }
        state.counters["nodes"] = nodes;
        state.counters["window_s"] = window_s;
        state.counters["cpu_pct_of_one_core_all_nodes"] = 100.0 * static_cast<double>(cpu) / wall_ns;
        state.counters["cpu_us_per_node_per_s"] = static_cast<double>(cpu) / 1000.0 / nodes / (wall_ns / 1e9);
        state.counters["file_reads_per_node_per_s"] = static_cast<double>(reads) / nodes / (wall_ns / 1e9);
    }
    player.reset();
    for (auto& n : callers) node_hangup(*n);
    for (auto& n : callers) node_wait_exit(*n, 10000);
}
// 61 seconds: every logged-in node writes one heartbeat inside the window.
// Arguments: window, logged in, sectors, another node playing meanwhile.
BENCHMARK(idle_nodes)
    ->Args({61, 1, 1000, 0})
    ->Args({61, 0, 1000, 0})
    ->Args({61, 1, 1000, 1})
    ->Args({61, 1, 20000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// One trader logged in on a quiet game, polled in this process.
struct polling_trader {
    quiet_game g;
    polling_trader() {
        if (db_open(g.dir.c_str()) != 0) std::abort();
        db_lock();
        me = 0;
        db.players[0].online = 1;
        db.players[0].heartbeat = plat_now();
        db_dirty_pl(0);
        evt_last = db.hdr.evt_seq;
        db_unlock();
    }
    ~polling_trader() {
        session_reset();
        db_close();
    }
};

void poll_events_quiet(benchmark::State& state) {
    polling_trader t;
    last_heartbeat = plat_now();  // the heartbeat is not due within the run
    for (auto _ : state) poll_events();
}
BENCHMARK(poll_events_quiet)->Unit(benchmark::kMicrosecond);

void poll_events_with_heartbeat(benchmark::State& state) {
    polling_trader t;
    for (auto _ : state) {
        last_heartbeat = 0;  // due every time
        poll_events();
    }
}
BENCHMARK(poll_events_with_heartbeat)->Unit(benchmark::kMicrosecond);

}  // namespace
