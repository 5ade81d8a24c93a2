// How the costs of the game files grow with the universe: the same measurements
// on games of 1000, 5000 and 20000 sectors (a tenth as many trader slots and a
// quarter as many planet slots), each beside the bare system work it stands on,
// so that a cost is read as a ratio taken in the same run.
//
// start_to_banner      process start to the title banner, beside bare_start (the
//                      same binary printing its usage text)
// refresh_quiet        a refresh when no node changed anything, beside
//                      header_read (one read of the header)
// lock_cycle_one_sector  lock, change one sector, unlock, beside
//                      bare_lock_cycle (the lock, header read and two writes alone)
// refresh_after_other_node  a refresh after another node changed one sector and
//                      its trader
// maint_process        the whole MAINT process on a full game: every trader idle
//                      long enough to be removed, each with fighters, mines, a
//                      planet and explored sectors, and a full mail file
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_files.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "setup/config.h"
#include "support/session_driver.h"
#include "support/temp_game.h"
#include "universe/universe.h"

#include "bench_kit.h"

namespace fs = std::filesystem;

namespace {

// A universe of n sectors, n / 10 trader slots and n / 4 planet slots.
struct sized_game {
    temp_game_dir tmp;
    std::string dir = tmp.path;
    int32_t sectors, traders, planets;
    explicit sized_game(int32_t n) : sectors(n), traders(n / 10), planets(n / 4) {
        FILE* f = fopen((dir + "/ZQ64.CFG").c_str(), "wb");
        fprintf(f, "Sectors = %d\r\nMaxPlayers = %d\r\nMaxPlanets = %d\r\nLocalEcho = 0\r\n", sectors, traders,
                planets);
        fclose(f);
        config_rec c;
        cfg_defaults(c);
        c.sectors = sectors;
        c.max_players = traders;
        c.max_planets = planets;
        if (cosmogen(dir.c_str(), c, 0) != 0) std::abort();
        write_door32(dir, 0, "Bench Caller", "Bench", 1, 60);
    }
};

sized_game& game(int32_t n) {
    static std::map<int32_t, std::unique_ptr<sized_game>> games;
    auto& g = games[n];
    if (!g) g = std::make_unique<sized_game>(n);
    return *g;
}

void start_to_banner(benchmark::State& state) {
    bench_start_to_banner(state, game(static_cast<int32_t>(state.range(0))).dir);
}

void bare_start(benchmark::State& state) {
    for (auto _ : state) {
        std::string out, err;
        run_zq64({"-?"}, &out, &err);
    }
}

// The game open in this process for the in-process measurements.
struct open_game {
    explicit open_game(sized_game& g) {
        if (db_open(g.dir.c_str()) != 0) std::abort();
    }
    ~open_game() { db_close(); }
};

void header_read(benchmark::State& state) {
    open_game o(game(static_cast<int32_t>(state.range(0))));
    game_hdr h;
    for (auto _ : state) benchmark::DoNotOptimize(pf_read(dbf.f_hdr, 0, &h, sizeof h));
}

void refresh_quiet(benchmark::State& state) {
    open_game o(game(static_cast<int32_t>(state.range(0))));
    for (auto _ : state) db_refresh();
}

void lock_cycle_one_sector(benchmark::State& state) {
    open_game o(game(static_cast<int32_t>(state.range(0))));
    const int32_t s = db.hdr.num_sectors / 2;
    for (auto _ : state) {
        db_lock();
        db.sectors[s].navhaz = db.sectors[s].navhaz ? 0 : 1;
        db_dirty_sec(s);
        db_unlock();
    }
}

void bare_lock_cycle(benchmark::State& state) {
    open_game o(game(static_cast<int32_t>(state.range(0))));
    game_hdr h;
    const int32_t s = db.hdr.num_sectors / 2;
    for (auto _ : state) {
        pf_lock(dbf.f_lock);
        pf_read(dbf.f_hdr, 0, &h, sizeof h);
        pf_write(dbf.f_tab[tab_sectors], static_cast<int64_t>(s) * sizeof(sector_rec), &db.sectors[s],
                 sizeof(sector_rec));
        pf_write(dbf.f_hdr, 0, &db.hdr, sizeof db.hdr);
        pf_unlock(dbf.f_lock);
    }
}

// Another node (a forked process) changes one sector and one trader each time it
// is asked; the time counted is this node's refresh that follows.
void refresh_after_other_node(benchmark::State& state) {
    sized_game& g = game(static_cast<int32_t>(state.range(0)));
    int ask[2], done[2];
    if (pipe(ask) != 0 || pipe(done) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        close(ask[1]);
        close(done[0]);
        if (db_open(g.dir.c_str()) != 0) _exit(1);
        char c;
        int32_t k = 0;
        while (read(ask[0], &c, 1) == 1) {
            db_lock();
            const int32_t s = 1 + (k * 7919) % db.hdr.num_sectors;
            db.sectors[s].navhaz = db.sectors[s].navhaz ? 0 : 1;
            db_dirty_sec(s);
            db.players[k % db.hdr.max_players].kills++;
            db_dirty_pl(k % db.hdr.max_players);
            db_unlock();
            k++;
            (void)!write(done[1], "x", 1);
        }
        _exit(0);
    }
    close(ask[0]);
    close(done[1]);
    open_game o(g);
    for (auto _ : state) {
        char c;
        (void)!write(ask[1], "x", 1);
        (void)!read(done[0], &c, 1);
        const auto t0 = std::chrono::steady_clock::now();
        db_refresh();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    close(ask[1]);
    waitpid(pid, nullptr, 0);
    close(done[0]);
}

// A full game whose every trader is due for removal, with a full mail file, and
// a copy of its files to put back before each pass.
struct full_game {
    std::string dir, snapshot;
    explicit full_game(int32_t n) {
        sized_game g(n);
        dir = g.dir + ".full";
        snapshot = g.dir + ".snap";
        fs::copy(g.dir, dir);
        if (db_open(dir.c_str()) != 0) std::abort();
        db_lock();
        const int32_t now = plat_now();
        db.hdr.last_maint_day = day_before(1);
        db.hdr.inactive_days = 30;
        const int32_t traders = db.hdr.max_players, sectors = db.hdr.num_sectors;
        for (int i = 0; i < traders; i++) {
            player_rec& p = bench_trader(i, sectors);
            p.last_login = now - 40 * 86400;
            db_dirty_pl(i);
            bench_guards(i);
            db_dirty_sec(p.sector);
        }
        for (int i = 1; i < db.hdr.max_planets; i++) {
            bench_planet(i, sectors, traders);
            db_dirty_pn(i);
        }
        db_unlock();
        db_close();
        std::vector<unsigned char> mail(static_cast<size_t>(mail_max_slots) * sizeof(mail_rec));
        for (int32_t k = 0; k < mail_max_slots; k++) {
            mail_rec m{};
            m.in_use = 1;
            m.to = 1 + k % traders;
            m.sent_time = now;
            snprintf(m.from, sizeof m.from, "Ship's computer");
            snprintf(m.text, sizeof m.text, "Message %d.", k);
            std::memcpy(mail.data() + static_cast<size_t>(k) * sizeof m, &m, sizeof m);
        }
        write_file_bytes(dir + "/" + fn_mail, mail);
        // Every trader has explored every other sector.
        const size_t region = static_cast<size_t>(sectors + 8) / 8;
        std::vector<unsigned char> explored(region * static_cast<size_t>(traders), 0xaa);
        for (size_t at = region; at <= explored.size(); at += region) explored[at - 1] = 0;
        write_file_bytes(dir + "/" + fn_expl, explored);
        fs::copy(dir, snapshot);
    }
    ~full_game() {
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::remove_all(snapshot, ec);
    }
    void restore() const {
        for (const auto& e : fs::directory_iterator(snapshot))
            fs::copy_file(e.path(), dir + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing);
    }
};

void maint_process(benchmark::State& state) {
    full_game g(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        g.restore();
        state.ResumeTiming();
        std::string out, err;
        if (run_zq64({"DATA=" + g.dir, "MAINT"}, &out, &err) != 0) state.SkipWithError("MAINT failed");
    }
    if (db_open(g.dir.c_str()) != 0 || db.players[0].in_use || mail_count_unread(0) != 0 ||
        expl_count(0) != 0)
        state.SkipWithError("the traders were not removed");
    db_close();
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {1000, 5000, 20000}) b->Arg(n);
}

BENCHMARK(bare_start)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(start_to_banner)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(header_read)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(refresh_quiet)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(bare_lock_cycle)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(lock_cycle_one_sector)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(refresh_after_other_node)->Apply(sizes)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(maint_process)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
