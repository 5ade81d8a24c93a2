// How long a caller waits from the BBS starting the door to the first screen, on a
// full-size game (20000 sectors) that already exists.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "db/db.h"
#include "setup/config.h"
#include "support/session_driver.h"
#include "support/temp_game.h"
#include "universe/universe.h"

#include "bench_kit.h"

namespace {

struct big_game {
    temp_game_dir tmp;
    std::string dir = tmp.path;
    big_game() {
        FILE* f = fopen((dir + "/ZQ64.CFG").c_str(), "wb");
        fputs("Sectors = 20000\r\nMaxPlayers = 2000\r\nMaxPlanets = 5000\r\nLocalEcho = 0\r\n", f);
        fclose(f);
        config_rec c;
        cfg_defaults(c);
        c.sectors = 20000;
        c.max_players = 2000;
        c.max_planets = 5000;
        cosmogen(dir.c_str(), c, 0);
        write_door32(dir, 0, "Bench Caller", "Bench", 1, 60);
    }
};

// Process start to the title banner's top border.
void session_start_to_banner(benchmark::State& state) {
    static big_game g;
    bench_start_to_banner(state, g.dir);
}
BENCHMARK(session_start_to_banner)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same for a bare process start of the binary (usage text and exit), to show
// what the door itself adds to what the system needs to start any program.
void bare_process_start(benchmark::State& state) {
    for (auto _ : state) {
        std::string out, err;
        run_zq64({"-?"}, &out, &err);
    }
}
BENCHMARK(bare_process_start)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
