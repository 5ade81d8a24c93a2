// A caller playing beside a password-guessing flood: what the guessing costs him.
//
// Both callers come in as callers without a BBS do, over telnet through socat
// (one door per connection). The player, logged in, redisplays his sector ("D")
// at a typist's pace; each key is timed from typed to the next command prompt.
// command_alone: nobody else is connected.
// command_beside_guessing_flood/N: N connections at once guess another trader's
// password, each calling again as soon as the door drops it (too many tries, or
// turned away by the growing wait between guesses), for the whole run. Reports
// the player's latencies as ratios to command_alone from the same run, the
// guesses the flood got answered and turned away, and the calls it made that the
// door never answered (none may be, nor any of the player's keys).
//
// ZQ64_FLOOD_SECONDS sets the seconds each case runs (default 75: the first free
// guesses, the growing waits and the refusals that follow them all fall inside).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "db/db.h"
#include "rules/password.h"
#include "support/listener.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

#include "bench_kit.h"

namespace {

constexpr const char* player_pw = "Enterprise1";
constexpr const char* name_prompt = "Your trader's name, or a new one: ";
constexpr const char* command_prompt = "(?=Help)? ";
constexpr int key_gap_ms = 20;  // a fast typist

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int run_seconds() { return bench_seconds("ZQ64_FLOOD_SECONDS", 75); }

// A small game behind socat with two traders of the game's own: Kirk, who plays,
// and Spock, whose password the flood guesses.
struct flood_game {
    temp_game_dir dir;
    int port = free_port();
    std::unique_ptr<listener> socat;

    flood_game() {
        const std::string cfg = "Sectors = 100\r\nMaxPlayers = 10\r\nFerrengi = 0\r\nAliens = 0\r\n";
        bench_open_new_game(dir, cfg);
        db_lock();
        const char* names[] = {"Kirk", "Spock"};
        for (int i = 0; i < 2; i++) {
            player_rec& p = bench_new_trader(i, names[i], 11 + i);
            p.bbs_name[0] = '\0';  // nobody vouches for him but his password
            snprintf(p.ship_name, sizeof p.ship_name, "Ship");
            p.turns = 1000;
            p.turns_day = plat_today();
            p.last_login = plat_now();
            trader_secret s;
            if (trader_pw_make(s, player_pw) != 0) std::abort();
            trader_pw_store(p, s);
            db_dirty_pl(i);
        }
        db_unlock();
        db_close();
        socat = std::make_unique<listener>(socat_standalone(port, dir.path));
    }
};

flood_game& game() {
    static flood_game g;
    return g;
}

// Kirk logs in and stands at his command prompt; false when the door never got
// him there.
bool log_in_kirk(caller& c, int port) {
    c.node = telnet_connect(port);
    if (c.node.fd < 0 || !see(c, name_prompt, 20000)) return false;
    type(c, "Kirk\r");
    if (!see(c, "Password: ", 20000)) return false;
    type(c, std::string(player_pw) + "\r");
    for (;;) {
        int k = see_first(c, {"[Pause]", command_prompt}, 20000);
        if (k < 0) return false;
        if (k == 1) return true;
        type(c, " ");
    }
}

// What the guessing connections met.
struct flood_tally {
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0}, answered{0}, refused{0}, unanswered{0};
};

// Waits for one of texts like see_first, but gives up at once when the flood is
// told to stop; -2 when the door closed the connection first.
int flood_wait(caller& c, std::initializer_list<std::string_view> texts, const flood_tally& t) {
    for (int waited = 0; waited < 70 && !t.stop.load(); waited++) {
        const double t0 = now_ms();
        const int k = see_first(c, texts, 1000);
        if (k >= 0) return k;
        if (now_ms() - t0 < 900) return -2;  // nothing more can come
    }
    return -1;
}

// One guessing connection after another until told to stop: Spock and a wrong
// password, again and again, until the door drops the call.
void guess_on(int port, flood_tally& t) {
    while (!t.stop.load()) {
        caller c;
        c.node = telnet_connect(port);
        t.calls++;
        if (c.node.fd < 0) {
            t.unanswered++;
            std::fprintf(stderr, "guessing_bench: a call found no listener\n");
            continue;
        }
        for (;;) {
            const int at = flood_wait(c, {name_prompt, "Goodbye."}, t);
            if (at != 0) {
                // Dropped after its goodbye, or never answered at all.
                if (at == -2 || (at == -1 && !t.stop.load())) {
                    t.unanswered++;
                    std::fprintf(stderr, "guessing_bench: a call the door left unanswered (%s):\n%s\n",
                                 at == -2 ? "closed" : "silent", strip_ansi(c.node.out).c_str());
                }
                break;
            }
            type(c, "Spock\r");
            const int turn = flood_wait(c, {"Password: ", "Try again in"}, t);
            if (turn == 1) t.refused++;
            if (turn != 0) break;
            type(c, "Wrong-guess\r");
            if (flood_wait(c, {"Wrong password.\n"}, t) != 0) break;
            t.answered++;
        }
    }
}

struct latencies {
    double p50 = 0, p90 = 0, p99 = 0, mean = 0;
    int keys = 0;
};

// Kirk's redisplays for `seconds`, each timed from the key to the next prompt.
// False when a key went unanswered.
bool time_commands(caller& kirk, int seconds, latencies& out) {
    zq_node& n = kirk.node;
    n.out.clear();
    n.mark = 0;
    std::vector<double> ms;
    const double end = now_ms() + seconds * 1000.0;
    while (now_ms() < end) {
        const double t0 = now_ms();
        node_send(n, "D");
        if (!node_expect(n, command_prompt, 20000)) return false;
        ms.push_back(now_ms() - t0);
        n.out.clear();  // keep the search short
        n.mark = 0;
        usleep(key_gap_ms * 1000);
    }
    std::sort(ms.begin(), ms.end());
    auto pct = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    out.p50 = pct(0.50);
    out.p90 = pct(0.90);
    out.p99 = pct(0.99);
    double sum = 0;
    for (double v : ms) sum += v;
    out.mean = sum / ms.size();
    out.keys = static_cast<int>(ms.size());
    return !ms.empty();
}

latencies alone;

void report(benchmark::State& state, const latencies& l) {
    state.counters["keys"] = l.keys;
    state.counters["p50_ms"] = l.p50;
    state.counters["p90_ms"] = l.p90;
    state.counters["p99_ms"] = l.p99;
    state.counters["mean_ms"] = l.mean;
}

void command_alone(benchmark::State& state) {
    flood_game& g = game();
    for (auto _ : state) {
        caller kirk;
        if (!log_in_kirk(kirk, g.port)) return state.SkipWithError("Kirk did not get in");
        if (!time_commands(kirk, run_seconds(), alone)) return state.SkipWithError("a command went unanswered");
    }
    report(state, alone);
}

void command_beside_guessing_flood(benchmark::State& state) {
    flood_game& g = game();
    const int guessers = static_cast<int>(state.range(0));
    latencies flood;
    flood_tally t;
    for (auto _ : state) {
        caller kirk;
        if (!log_in_kirk(kirk, g.port)) return state.SkipWithError("Kirk did not get in");
        std::vector<std::thread> threads;
        for (int i = 0; i < guessers; i++) threads.emplace_back(guess_on, g.port, std::ref(t));
        const bool ok = time_commands(kirk, run_seconds(), flood);
        t.stop = true;
        for (auto& th : threads) th.join();
        if (!ok) return state.SkipWithError("a command went unanswered beside the flood");
    }
    report(state, flood);
    if (alone.keys > 0) {
        state.counters["p50_vs_alone"] = flood.p50 / alone.p50;
        state.counters["p99_vs_alone"] = flood.p99 / alone.p99;
        state.counters["mean_vs_alone"] = flood.mean / alone.mean;
    }
    state.counters["calls"] = t.calls.load();
    state.counters["guesses_answered"] = t.answered.load();
    state.counters["guesses_turned_away"] = t.refused.load();
    state.counters["calls_unanswered"] = t.unanswered.load();
}

BENCHMARK(command_alone)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(command_beside_guessing_flood)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
