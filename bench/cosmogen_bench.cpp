// Cosmogen of the largest universe with the default percentages: how long one
// creation takes (layout and writing every file) and how much memory it needs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "db/db.h"
#include "setup/config.h"
#include "universe/universe.h"

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when unknown.
long status_kb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return 0;
}

// Starts a new peak: the kernel sets VmHWM back to the current VmRSS.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct bench_dir {
    std::filesystem::path path;
    bench_dir() {
        std::random_device rd;
        do {
            path = std::filesystem::temp_directory_path() / ("zq64-cosmo-bench-" + std::to_string(rd()));
        } while (!std::filesystem::create_directory(path));
    }
    ~bench_dir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

void BM_Cosmogen(benchmark::State& state) {
    config_rec c;
    cfg_defaults(c);
    c.sectors = static_cast<int32_t>(state.range(0));
    bench_dir dir;
    const std::string d = dir.path.string();
    uint32_t seed = 1;

    // The first creation of the process is the one that allocates the tables, so
    // its growth of the resident set is the memory a creation costs.
    static bool measured = false;
    static double grow_mb = 0, peak_mb = 0;
    if (!measured) {
        reset_peak();
        long before = status_kb("VmRSS");
        if (cosmogen_from(d.c_str(), c, 0, cosmo_origin{1700000000, 20231114, seed++}) != 0)
            state.SkipWithError("cosmogen failed");
        long peak = status_kb("VmHWM");
        grow_mb = (peak - before) / 1024.0;
        peak_mb = peak / 1024.0;
        measured = true;
    }
    for (auto _ : state) {
        if (cosmogen_from(d.c_str(), c, 0, cosmo_origin{1700000000, 20231114, seed++}) != 0)
            state.SkipWithError("cosmogen failed");
    }
    state.counters["peak_rss_growth_MB"] = grow_mb;
    state.counters["peak_rss_MB"] = peak_mb;
    state.counters["sectors"] = static_cast<double>(c.sectors);
}

}  // namespace

BENCHMARK(BM_Cosmogen)->Arg(20000)->Unit(benchmark::kMillisecond);
