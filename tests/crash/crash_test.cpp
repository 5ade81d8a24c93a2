// Many nodes play at once while nodes are killed at random moments: afterwards
// the game opens whole, no lock is stuck, every trader logs in again, and every
// change a caller was shown as done is in the files.
//
// ZQ64_CRASH_SECONDS sets how long the nodes play (default 40); run it for
// minutes to search harder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/sidefiles.h"
#include "maint/check.h"
#include "rules/rules.h"
#include "support/door_game.h"
#include "support/game_records.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

namespace {

constexpr int nodes_n = 16;               // traders 0..15 play, one node each
constexpr int postmaster = nodes_n;       // trader 16 only receives mail
constexpr int32_t start_fighters = 200;
constexpr int answer_ms = 60000;          // a live node that says nothing this long hangs

std::string alias_of(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "Node%02d", i + 1);
    return buf;
}

// What the playing nodes share with the test: each node's door process, so the
// killer can pick one, and the word to stop.
struct shared_state {
    std::atomic<int> door_pid[nodes_n];
    std::atomic<int> stop;
};

// What one trader's caller has been shown, and what he asked for since.
struct trader_view {
    int32_t sector = 0;
    std::set<int32_t> sector_pending;  // destinations asked for, outcome not seen
    int32_t aboard = start_fighters;
    std::set<int32_t> aboard_pending;
};

// The number in "[n] (?=Help)? " of the last command prompt on the screen.
int32_t prompt_sector(const caller& c) {
    const std::string text = strip_ansi(c.node.out);
    size_t at = text.rfind("] (?=Help)? ");
    if (at == std::string::npos) return -1;
    size_t open = text.rfind('[', at);
    return open == std::string::npos ? -1 : std::atoi(text.c_str() + open + 1);
}

// Numbers as the door shows them, without their thousands separators.
std::string uncommas(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ','), s.end());
    return s;
}

// The text between two marks of the caller's screen.
std::string screen_since(const caller& c, size_t from) {
    std::string text = strip_ansi(c.node.out);
    return from < text.size() ? text.substr(from) : std::string();
}

// One node's life: sessions one after another until told to stop, each killed
// by the test or hung up after some commands. Every line of the log says what
// the caller saw: "mail <text>" for a message the door said was logged, "bad
// <why>" for anything a caller should never have seen, and at the end the
// trader's last shown state with what was asked for after it.
[[noreturn]] void play_node(int i, const game_dir& g, const std::vector<std::array<int32_t, 6>>& warps,
                            int32_t stardock, shared_state* sh, const std::string& log_path) {
    std::ofstream log(log_path);
    std::mt19937 rng(static_cast<uint32_t>(getpid()) * 7919u + static_cast<uint32_t>(i));
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    trader_view v;
    v.sector = 11 + 3 * i;
    int mail_seq = 0, sessions = 0, actions = 0;
    const std::string me = alias_of(i);

    while (!sh->stop.load()) {
        caller c;
        sessions++;
        start_caller(c, g, me + " Caller", me, i + 1);
        sh->door_pid[i].store(c.node.pid);
        // Each step waits for what the door answers; a closed connection ends
        // the session (the test killed the node), silence from a live node is a hang.
        auto step = [&](std::string_view text) {
            const auto t = std::chrono::steady_clock::now();
            const bool ok = see(c, text, answer_ms);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
            if (ms > 10000) log << "slow " << ms << " ms " << ok << " for \"" << text << "\": " << c.screen().substr(0, 200) << "\n";
            if (ok) return true;
            // A kill closes the connection at once; only a live door that let the
            // whole time pass without the answer hangs (looked at without reaping it).
            siginfo_t info{};
            if (ms >= answer_ms && !sh->stop.load() &&
                waitid(P_PID, static_cast<id_t>(c.node.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == 0)
                log << "bad no answer waiting for \"" << text << "\": " << c.screen().substr(0, 300) << "\n";
            return false;
        };
        bool alive = step("turns left today.") && step("[Pause]");
        if (alive) {
            type(c, " ");
            alive = step("(?=Help)? ");
        }
        if (alive) {
            const int32_t shown = prompt_sector(c);
            if (shown != v.sector && !v.sector_pending.count(shown))
                log << "bad login in sector " << shown << ", last shown " << v.sector << "\n";
            v.sector = shown;
            v.sector_pending.clear();
        }
        for (int k = 0; alive && k < 25 && !sh->stop.load(); k++) {
            const int what = pick(8);
            actions++;
            const int32_t s = v.sector;
            if (what <= 4) {  // move to a neighbour
                const auto& w = warps[s];
                int n = 0;
                while (n < 6 && w[n] != 0) n++;
                const int32_t to = w[pick(n)];
                type(c, "M");
                if (!(alive = step("To which sector?"))) break;
                v.sector_pending.insert(to);
                type(c, std::to_string(to) + "\r");
                if (!(alive = step("(?=Help)? "))) break;
                const int32_t now = prompt_sector(c);
                if (now != to) log << "bad move to " << to << " ended in " << now << "\n";
                v.sector = now;
                v.sector_pending.clear();
            } else if (what <= 6 && s > 10 && s != stardock) {  // one fighter more, or one less, here
                type(c, "F");
                size_t from = strip_ansi(c.node.out).size();
                if (!(alive = step("available)."))) break;
                int aboard = -1, here = -1;
                std::string said = screen_since(c, from);
                size_t at = said.rfind("You have ");
                if (at != std::string::npos)
                    std::sscanf(uncommas(said.substr(at)).c_str(), "You have %d fighters aboard and %d", &aboard, &here);
                if (aboard != v.aboard && !v.aboard_pending.count(aboard))
                    log << "bad " << aboard << " fighters aboard, last shown " << v.aboard << "\n";
                v.aboard = aboard;
                v.aboard_pending.clear();
                const int32_t keep = aboard > 0 ? here + 1 : std::max(here - 1, 0);
                if (!(alive = step("defending this sector?"))) break;
                v.aboard_pending.insert(aboard + here - keep);
                type(c, std::to_string(keep) + "\r");
                if (keep > 0) {
                    if (!(alive = step("(C)orporate or (P)ersonal"))) break;
                    type(c, "C");
                    if (!(alive = step("charge a (T)oll?"))) break;
                    type(c, "D");
                }
                from = strip_ansi(c.node.out).size();
                if (!(alive = step("(?=Help)? "))) break;
                said = screen_since(c, from);
                at = said.find("Done.  You have ");
                if (at != std::string::npos) {
                    std::sscanf(uncommas(said.substr(at)).c_str(), "Done.  You have %d", &v.aboard);
                    v.aboard_pending.clear();
                } else if (said.find("The situation changed") == std::string::npos) {
                    log << "bad deploy answered: " << said.substr(0, 200) << "\n";
                }
            } else {  // a letter to the postmaster
                type(c, "C");
                if (!(alive = step("Computer command"))) break;
                type(c, "S");
                if (!(alive = step("Send mail to which trader?"))) break;
                type(c, alias_of(postmaster) + "\r");
                if (!(alive = step("> "))) break;
                const std::string text = me + " letter " + std::to_string(++mail_seq);
                type(c, text + "\r");
                if (!(alive = step("> "))) break;
                type(c, "\r");
                if (!(alive = step("Message logged with the Galactic M.A.I.L. Service."))) break;
                log << "mail " << text << "\n";
                type(c, "Q");
                if (!(alive = step("(?=Help)? "))) break;
            }
        }
        sh->door_pid[i].store(0);
        // Going out of scope hangs up and waits for the door to end.
    }
    log << "sessions " << sessions << " actions " << actions << "\n";
    log << "sector " << v.sector;
    for (int32_t s : v.sector_pending) log << " " << s;
    log << "\naboard " << v.aboard;
    for (int32_t a : v.aboard_pending) log << " " << a;
    log << "\n";
    log.close();
    _exit(0);
}

int play_seconds() {
    const char* env = std::getenv("ZQ64_CRASH_SECONDS");
    int s = env ? std::atoi(env) : 0;
    return s > 0 ? s : 40;
}

// The numbers after a word on a log line: the first is what was shown, the rest
// what was asked for after it.
std::set<int32_t> allowed(const std::vector<std::string>& lines, const std::string& word) {
    std::set<int32_t> out;
    for (const std::string& l : lines) {
        if (l.rfind(word + " ", 0) != 0) continue;
        std::istringstream in(l.substr(word.size()));
        for (int32_t x; in >> x;) out.insert(x);
    }
    return out;
}

}  // namespace

TEST(Crash, sixteen_nodes_killed_at_random_keep_every_change_they_showed) {
    const time_t t0 = time(nullptr);
    game_dir g(nodes_n + 4, "Ferrengi = 0\r\nAliens = 0\r\nMaxCorpMembers = 50\r\n");
    std::vector<std::array<int32_t, 6>> warps;
    int32_t stardock = 0;
    int64_t fighters_total = 0;
    {
        ASSERT_EQ(db_open(g.path.c_str()), 0);
        db_lock();
        // Nothing in the way but the other nodes: no hazards, mines or fighters.
        for (int32_t s = 1; s <= db.hdr.num_sectors; s++) {
            sector_rec& r = db.sectors[s];
            r.navhaz = 0;
            r.fighters = 0;
            r.fig_owner = 0;
            r.armids = r.limpets = 0;
            r.armid_owner = r.limpet_owner = 0;
        }
        // One corporation for all, so their fighters are friends to each other.
        fresh_corp(1, "Crash Test Inc").ceo = 1;
        for (int i = 0; i <= postmaster; i++) {
            player_rec& p = door_ready_trader(i, alias_of(i).c_str(), 11 + 3 * i);
            p.turns = 1000000;
            p.fighters = start_fighters;
            p.corp = 1;
            fighters_total += p.fighters;
        }
        mark_all_dirty();
        db_unlock();
        stardock = db.hdr.stardock_sector;
        for (int32_t s = 0; s <= db.hdr.num_sectors; s++) {
            std::array<int32_t, 6> w;
            std::copy(std::begin(db.sectors[s].warps), std::end(db.sectors[s].warps), w.begin());
            warps.push_back(w);
        }
        db_close();
    }
    for (int i = 0; i <= postmaster; i++) ASSERT_NE(warps[11 + 3 * i][0], 0);

    temp_game_dir logs;
    auto* sh = static_cast<shared_state*>(
        mmap(nullptr, sizeof(shared_state), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(sh, MAP_FAILED);
    new (sh) shared_state{};
    std::vector<pid_t> players;
    for (int i = 0; i < nodes_n; i++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) play_node(i, g, warps, stardock, sh, logs.file(("node" + std::to_string(i)).c_str()));
        players.push_back(pid);
    }

    // The killer: a random node at a random moment, a few times a second.
    std::mt19937 rng(20261216);
    int kills = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(play_seconds());
    while (std::chrono::steady_clock::now() < end) {
        usleep(50000 + rng() % 400000);
        const int victim = static_cast<int>(rng() % nodes_n);
        const int pid = sh->door_pid[victim].load();
        if (pid > 0 && kill(pid, SIGKILL) == 0) kills++;
    }
    sh->stop.store(1);
    std::fprintf(stderr, "[crash %lld s]", static_cast<long long>(time(nullptr) - t0)); std::fprintf(stderr, " %d kills; stopping\n", kills);
    for (pid_t pid : players) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a playing node's driver failed: " << status;
    }
    munmap(sh, sizeof(shared_state));
    std::fprintf(stderr, "[crash %lld s]", static_cast<long long>(time(nullptr) - t0)); std::fprintf(stderr, " nodes stopped\n");
    EXPECT_GT(kills, 0);

    // The game is whole, and the check got the lock: nobody holds it any more.
    std::string out, err;
    EXPECT_EQ(run_zq64({"CHECK", "-P", g.path}, &out, &err), 0) << out << err;

    // What each caller was shown is in the files.
    ASSERT_EQ(db_open(g.path.c_str()), 0);
    std::vector<mail_rec> mail(mail_max_slots);
    const int32_t letters = mail_read_all(postmaster, mail.data(), mail_max_slots);
    std::set<std::string> filed;
    for (int32_t k = 0; k < letters; k++) filed.insert(std::string(mail[k].text, strnlen(mail[k].text, sizeof mail[k].text)));
    int64_t fighters_now = 0;
    int confirmed_letters = 0, sessions = 0, actions = 0;
    for (int i = 0; i < nodes_n; i++) {
        SCOPED_TRACE(alias_of(i));
        std::vector<std::string> lines;
        std::ifstream in(logs.file(("node" + std::to_string(i)).c_str()));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        for (const std::string& l : lines) {
            if (l.rfind("bad ", 0) == 0) ADD_FAILURE() << l;
            if (l.rfind("slow ", 0) == 0) std::fprintf(stderr, "%s\n", l.c_str());
            int ss = 0, aa = 0;
            if (std::sscanf(l.c_str(), "sessions %d actions %d", &ss, &aa) == 2) {
                sessions += ss;
                actions += aa;
            }
            if (l.rfind("mail ", 0) == 0) {
                confirmed_letters++;
                EXPECT_TRUE(filed.count(l.substr(5))) << "a letter shown as logged is lost: " << l;
            }
        }
        const player_rec& p = db.players[i];
        std::set<int32_t> sectors = allowed(lines, "sector"), aboard = allowed(lines, "aboard");
        EXPECT_TRUE(sectors.count(p.sector)) << "in sector " << p.sector;
        EXPECT_TRUE(aboard.count(p.fighters)) << p.fighters << " fighters aboard";
        fighters_now += p.fighters;
    }
    fighters_now += db.players[postmaster].fighters;
    for (int32_t s = 1; s <= db.hdr.num_sectors; s++) fighters_now += db.sectors[s].fighters;
    // Fighters only move between ships and sectors: none made, none lost.
    EXPECT_EQ(fighters_now, fighters_total);
    EXPECT_GT(confirmed_letters, 0) << "the nodes hardly got going";
    std::vector<int32_t> final_sector(nodes_n);
    for (int i = 0; i < nodes_n; i++) final_sector[i] = db.players[i].sector;
    db_close();

    std::fprintf(stderr, "[crash %lld s]", static_cast<long long>(time(nullptr) - t0)); std::fprintf(stderr, " files compared: %d sessions, %d commands, %d letters\n", sessions, actions,
                 confirmed_letters);
    // Every trader logs in again, at once, and finds himself where the files say.
    {
        std::vector<caller> again(nodes_n);
        for (int i = 0; i < nodes_n; i++) start_caller(again[i], g, alias_of(i) + " Caller", alias_of(i), i + 1);
        for (int i = 0; i < nodes_n; i++) {
            SCOPED_TRACE(alias_of(i));
            ASSERT_TRUE(see(again[i], "[Pause]", answer_ms)) << again[i].screen();
            type(again[i], " ");
            ASSERT_TRUE(see(again[i], "(?=Help)? ", answer_ms)) << again[i].screen();
            EXPECT_EQ(prompt_sector(again[i]), final_sector[i]);
        }
    }
    std::fprintf(stderr, "[crash %lld s] logged in again\n", static_cast<long long>(time(nullptr) - t0));
    EXPECT_EQ(run_zq64({"CHECK", "-P", g.path}, &out, &err), 0) << out << err;
}
