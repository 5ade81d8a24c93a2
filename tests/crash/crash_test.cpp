// Many nodes play at once (moving, deploying fighters, mailing, trading at the
// ports and fighting hostile fighter groups) while nodes are killed at random
// moments: afterwards the game opens whole, no lock is stuck, every trader logs
// in again, every change a caller was shown as done is in the files, and
// fighters, credits and goods only moved or fell the ways the callers saw.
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
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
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
constexpr int raider = nodes_n + 1;       // trader 17 owns hostile fighters and never plays
constexpr int32_t start_fighters = 1000;
constexpr int32_t start_credits = 20000;
constexpr int32_t start_cargo = 4;        // of each commodity, in 20 holds
constexpr int answer_ms = 60000;          // a live node that says nothing this long hangs

std::string alias_of(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "Node%02d", i + 1);
    return buf;
}

// What the nodes know of the universe from the start: lanes, ports, and the
// hostile fighter groups laid out for them to fight.
struct universe_map {
    std::vector<std::array<int32_t, 6>> warps;
    std::vector<int> port_class;   // -1 no port
    std::vector<int32_t> hostile;  // fighters of the hostile group laid in the sector, 0 none
    std::vector<int32_t> hostile_owner;
    int32_t stardock = 0;
    int32_t off_odds = 10;  // of the traders' ship type
};

// Where a trader retreats to from hostile fighters in `at` after coming from `from`.
int32_t retreat_to(const universe_map& u, int32_t at, int32_t from) {
    const auto& w = u.warps[at];
    if (from != 0 && from != at && std::find(w.begin(), w.end(), from) != w.end()) return from;
    return w[0] != 0 ? w[0] : at;
}

// An attack with u fighters that cannot fail against x fighters, whatever the
// draw of the attack's strength (85 to 115 in 100).
bool sure_win(int64_t u, int32_t x, int32_t off) { return u * off / 10 * 85 / 100 > x; }

// What the playing nodes share with the test: each node's door process, so the
// killer can pick one, and the word to stop.
struct shared_state {
    std::atomic<int> door_pid[nodes_n];
    std::atomic<int> stop;
    std::atomic<int> aimed_kills;  // kills a node aimed at its own door's change
};

// A trader's credits and the cargo of each commodity.
using goods = std::array<int64_t, 4>;

// What one trader's caller has been shown, and what he asked for since.
struct trader_view {
    int32_t sector = 0;
    std::set<int32_t> sector_pending;  // destinations asked for, outcome not seen
    int32_t aboard = start_fighters;
    std::set<int32_t> aboard_pending;
    goods held{start_credits, start_cargo, start_cargo, start_cargo};
    std::set<goods> held_pending;         // deals agreed, settling not seen
    std::vector<int32_t> unseen_attacks;  // sectors of fights asked for whose outcome was never seen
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

// The number (with separators) that ends just before "<space>word" in text, -1 when none.
int64_t number_before(const std::string& text, const std::string& word) {
    size_t at = text.rfind(" " + word);
    if (at == std::string::npos) return -1;
    size_t b = at;
    while (b > 0 && (std::isdigit(static_cast<unsigned char>(text[b - 1])) || text[b - 1] == ',')) b--;
    if (b == at) return -1;
    return std::atoll(uncommas(text.substr(b, at - b)).c_str());
}

// The number (with separators) that follows the last "word" in text, -1 when none.
int64_t number_after(const std::string& text, const std::string& word) {
    size_t at = text.rfind(word);
    if (at == std::string::npos) return -1;
    std::string rest = uncommas(text.substr(at + word.size(), 20));
    if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0]))) return -1;
    return std::atoll(rest.c_str());
}

// The credits and the OnBoard column of a commerce report; false when a line is missing.
bool report_goods(const std::string& report, goods& g) {
    g[0] = number_after(report, "You have ");
    if (g[0] < 0) return false;
    for (int c = 0; c < ncomm; c++) {
        size_t at = report.find(std::string("\n") + comm_name[c]);
        if (at == std::string::npos) return false;
        size_t end = report.find('\n', at + 1);
        std::string line =
            uncommas(report.substr(at + 1 + std::strlen(comm_name[c]), end - at - 1 - std::strlen(comm_name[c])));
        char status[16];
        long long stock = 0, onboard = 0;
        int percent = 0;
        if (std::sscanf(line.c_str(), "%15s %lld %d%% %lld", status, &stock, &percent, &onboard) != 4) return false;
        g[static_cast<size_t>(c) + 1] = onboard;
    }
    return true;
}

// One node's life: sessions one after another until told to stop, each killed
// by the test or hung up after some commands. Every line of the log says what
// the caller saw: "mail <text>" for a message the door said was logged, "won
// <sector> <fighters> <lost>" for a fight the door said was won, "bad <why>" for
// anything a caller should never have seen, and at the end the trader's last
// shown state with what was asked for after it.
[[noreturn]] void play_node(int i, const game_dir& g, const universe_map& u, shared_state* sh,
                            const std::string& log_path) {
    std::ofstream log(log_path);
    std::mt19937 rng(static_cast<uint32_t>(getpid()) * 7919u + static_cast<uint32_t>(i));
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    trader_view v;
    v.sector = 11 + 3 * i;
    int mail_seq = 0, sessions = 0, actions = 0, deals = 0, fights = 0, retreats = 0, commanded = 0, unseen_deals = 0;
    const std::string me = alias_of(i);
    const int32_t hold_space = 20;

    while (!sh->stop.load()) {
        caller c;
        sessions++;
        start_caller(c, g, me + " Caller", me, i + 1);
        sh->door_pid[i].store(c.node.pid);
        // Each step waits for what the door answers (the first of several forms);
        // a closed connection ends the session (the test killed the node),
        // silence from a live node is a hang.
        auto step_any = [&](std::initializer_list<std::string_view> texts) {
            const auto t = std::chrono::steady_clock::now();
            const int got = see_first(c, texts, answer_ms);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
            if (ms > 10000)
                log << "slow " << ms << " ms " << got << " for \"" << *texts.begin()
                    << "\": " << c.screen().substr(0, 200) << "\n";
            if (got >= 0) return got;
            // A kill closes the connection at once; only a live door that let the
            // whole time pass without the answer hangs (looked at without reaping it).
            siginfo_t info{};
            if (ms >= answer_ms && !sh->stop.load() &&
                waitid(P_PID, static_cast<id_t>(c.node.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == 0)
                log << "bad no answer waiting for \"" << *texts.begin() << "\": " << c.screen().substr(0, 300) << "\n";
            return -1;
        };
        auto step = [&](std::string_view text) { return step_any({text}) == 0; };
        // The screen text from mark to what was read last.
        auto read_since = [&](size_t mark) {
            std::string text = strip_ansi(c.node.out);
            return mark < c.seen && c.seen <= text.size() ? text.substr(mark, c.seen - mark) : std::string();
        };
        // Keys that make the door change the game; now and then the node kills its
        // door within the next few milliseconds, to land kills inside the change
        // (before, under and just after the lock) far more often than chance would.
        auto commit = [&](std::string_view keys) {
            type(c, keys);
            if (pick(20) != 0) return;
            usleep(static_cast<useconds_t>(pick(3000)));
            if (kill(c.node.pid, SIGKILL) == 0) sh->aimed_kills++;
        };
        int32_t open_attack = 0;  // sector of the fight asked for whose outcome is awaited
        bool open_deal = false;   // an offer made whose answer is awaited
        auto shown_aboard = [&](int64_t aboard, const char* where) {
            if (aboard != v.aboard && !v.aboard_pending.count(static_cast<int32_t>(aboard)))
                log << "bad " << aboard << " fighters aboard " << where << ", last shown " << v.aboard << "\n";
            v.aboard = static_cast<int32_t>(aboard);
            v.aboard_pending.clear();
        };
        // After a move into `at` from `from`, or an attack command in `at`: the
        // hostile fighters met there, fought or fled, until the command prompt.
        // The sector retreated to, or 0, in *fled. False when the session ended.
        auto through_fighters = [&](int32_t at, int32_t from, int32_t* fled) {
            int32_t asked = -1;  // fighters sent into the attack whose outcome is awaited
            for (;;) {
                const size_t mark = c.seen;
                const int r = step_any({"(?=Help)? ", "block your way.\n(A)ttack or (R)etreat? ",
                                        "hostile fighters here.\nHow many fighters do you wish to use (0-",
                                        "You destroy all ", "Your fighters are destroyed.", "You retreat to sector "});
                if (r < 0) return false;
                std::string said = read_since(mark);
                if (r <= 1 && asked >= 0) {
                    // The attack asked for never came to blows (another node was first):
                    // its outcome would have come before any question.
                    open_attack = 0;
                    v.aboard_pending.clear();
                    asked = -1;
                }
                if (r == 0) return true;
                if (r == 1) {
                    const int64_t x = number_before(said, "defensive fighters belonging to");
                    if (x != u.hostile[at]) log << "bad " << x << " hostile fighters met in " << at << "\n";
                    int32_t least = v.aboard;
                    for (int32_t a : v.aboard_pending) least = std::min(least, a);
                    const bool attack = sure_win(least, static_cast<int32_t>(x), u.off_odds) && pick(5) != 0;
                    commit(attack ? "A" : "R");
                } else if (r == 2) {
                    const int64_t x = number_before(said, "hostile fighters here.");
                    if (x != u.hostile[at]) log << "bad " << x << " hostile fighters to attack in " << at << "\n";
                    if (!step("]? ")) return false;
                    said = read_since(mark);
                    const int64_t n = number_after(said, "wish to use (0-");
                    shown_aboard(n, "asked to attack");
                    if (sure_win(n, static_cast<int32_t>(x), u.off_odds)) {
                        asked = static_cast<int32_t>(n);
                        open_attack = at;
                        v.aboard_pending.insert(static_cast<int32_t>(n - x * 10 / u.off_odds));
                        commit("\r");
                    } else {
                        type(c, "0\r");
                    }
                } else if (r == 3) {
                    if (!step("of your own.")) return false;
                    said = read_since(mark);
                    const int64_t had = number_after(said, "You destroy all ");
                    const int64_t lost = number_after(said, "fighters, losing ");
                    if (asked < 0 || had != u.hostile[at] || lost != had * 10 / u.off_odds)
                        log << "bad fight in " << at << " after sending " << asked << ": " << said << "\n";
                    log << "won " << at << " " << had << " " << lost << "\n";
                    v.aboard = static_cast<int32_t>(asked - lost);
                    v.aboard_pending.clear();
                    open_attack = 0;
                    asked = -1;
                    fights++;
                } else if (r == 4) {
                    // Only an attack that could not fail was sent.
                    log << "bad attack of " << asked << " fighters in " << at << " failed\n";
                    v.aboard = 0;
                    v.aboard_pending.clear();
                    open_attack = 0;
                    asked = -1;
                } else {
                    if (!step(".")) return false;
                    const int64_t to = number_after(read_since(mark), "You retreat to sector ");
                    if (to != retreat_to(u, at, from)) log << "bad retreat from " << at << " to " << to << "\n";
                    *fled = static_cast<int32_t>(to);
                    retreats++;
                }
            }
        };
        // One visit at the port here: the report, then every deal the port offers.
        auto trade = [&]() {
            commit("P");
            int r = step_any(
                {"Enter your choice [T] ? ", "There is no port in this sector.", "The situation changed - try again."});
            if (r < 0) return false;
            if (r > 0) {
                log << "bad docking refused in " << v.sector << "\n";
                return step("(?=Help)? ");
            }
            type(c, "T");
            size_t mark = c.seen;
            if (!step("Commerce report for") || !step("empty cargo holds.")) return false;
            goods seen_now{};
            if (!report_goods(read_since(mark), seen_now)) {
                log << "bad report: " << read_since(mark) << "\n";
            } else {
                if (seen_now != v.held && !v.held_pending.count(seen_now))
                    log << "bad port report shows " << seen_now[0] << " credits " << seen_now[1] << "/" << seen_now[2]
                        << "/" << seen_now[3] << ", last shown " << v.held[0] << " " << v.held[1] << "/" << v.held[2]
                        << "/" << v.held[3] << "\n";
                v.held = seen_now;
                v.held_pending.clear();
            }
            for (;;) {
                mark = c.seen;
                r = step_any({"do you want to sell [", "do you want to buy [", "You have finished trading here."});
                if (r < 0) return false;
                if (r == 2) break;
                const int selling = r == 0;
                std::string said = read_since(mark);
                int com = -1;
                for (int k = 0; k < ncomm; k++)
                    if (said.rfind(std::string("How many holds of ") + comm_name[k] + " do you") != std::string::npos)
                        com = k;
                if (!step("]? ")) return false;
                said = read_since(mark);
                const int64_t most = number_after(said, "want to " + std::string(selling ? "sell [" : "buy ["));
                const int64_t cargo = number_after(said, ".  You have ");
                if (com < 0 || most <= 0 || cargo != v.held[static_cast<size_t>(com) + 1]) {
                    log << "bad deal offered: " << said << "\n";
                    return false;
                }
                const int64_t n = pick(2) ? most : 1 + pick(static_cast<int>(std::min<int64_t>(most, 1000)));
                type(c, pick(2) && n == most ? std::string("\r") : std::to_string(n) + "\r");
                if (!step("Agreed, ") || !step(" units.")) return false;
                if (number_after(read_since(mark), "Agreed, ") != n) log << "bad agreed: " << read_since(mark) << "\n";
                bool first = true;
                for (;;) {
                    if (!step("Your offer [") || !step("] ? ")) return false;
                    const int64_t offer = number_after(read_since(mark), "Your offer [");
                    // Take the port's offer, haggle a little, or call it off.
                    int64_t b = offer;
                    const int how = first ? pick(10) : 0;
                    first = false;
                    if (how >= 9)
                        b = 0;
                    else if (how >= 6)
                        b = selling ? offer + std::max<int64_t>(1, offer / 20)
                                    : std::max<int64_t>(1, offer - std::max<int64_t>(1, offer / 20));
                    goods after = v.held;
                    after[0] += selling ? b : -b;
                    after[static_cast<size_t>(com) + 1] += selling ? -n : n;
                    if (b > 0) v.held_pending.insert(after);
                    open_deal = b > 0;
                    commit(b == offer ? std::string("\r") : std::to_string(b) + "\r");
                    mark = c.seen;
                    r = step_any({"empty cargo holds.", "The deal fell through.", "We're not interested in that price.",
                                  "We can't accept that.", "You insult us", "Do we look like a charity",
                                  "Deal cancelled."});
                    if (r < 0) return false;
                    v.held_pending.clear();
                    open_deal = false;
                    if (r == 0) {
                        said = read_since(mark);
                        const int64_t credits = number_after(said, "You have ");
                        const int64_t empty = number_before(said, "empty cargo holds.");
                        if (credits != after[0] || empty != hold_space - after[1] - after[2] - after[3])
                            log << "bad deal settled: " << said << " for " << after[0] << "\n";
                        v.held = after;
                        deals++;
                        break;
                    }
                    if (r != 2 && r != 3) break;
                    r = step_any({"them for ", "wasted enough time."});
                    if (r < 0) return false;
                    if (r == 1) break;
                }
            }
            return step("(?=Help)? ");
        };

        // The attack command where the trader is.
        auto attack_here = [&]() {
            type(c, "A");
            const int r = step_any({"You have no fighters to attack with.", "Combat is forbidden in Federation space.",
                                    "There is nothing here to attack.", "There are "});
            if (r < 0) return false;
            if (r < 3) return step("(?=Help)? ");
            commanded++;
            int32_t fled = 0;
            if (!through_fighters(v.sector, 0, &fled)) return false;
            if (fled != 0) log << "bad retreat from an attack command in " << v.sector << "\n";
            return true;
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
            int what = pick(16);
            actions++;
            const int32_t s = v.sector;
            const bool port_here = u.port_class[s] >= 1 && u.port_class[s] <= 8;
            if (port_here && pick(2)) what = 10;
            if (what == 10 && !port_here) what = 0;
            if (what <= 6 || what >= 12) {  // move to a neighbour
                const auto& w = u.warps[s];
                int n = 0;
                while (n < 6 && w[n] != 0) n++;
                const int32_t to = w[pick(n)];
                type(c, "M");
                if (!(alive = step("To which sector?"))) break;
                v.sector_pending.insert(to);
                if (u.hostile[to] > 0) v.sector_pending.insert(retreat_to(u, to, s));
                commit(std::to_string(to) + "\r");
                int32_t fled = 0;
                if (!(alive = through_fighters(to, s, &fled))) break;
                const int32_t now = prompt_sector(c);
                if (now != to && (fled == 0 || now != fled)) log << "bad move to " << to << " ended in " << now << "\n";
                v.sector = now;
                v.sector_pending.clear();
            } else if (what <= 8 && s > 10 && s != u.stardock) {  // one fighter more, or one less, here
                type(c, "F");
                size_t from = strip_ansi(c.node.out).size();
                const int r = step_any({"available).", "destroy the hostile fighters here first."});
                if (!(alive = r >= 0)) break;
                if (r == 1) {  // a fight left behind by a killed session: finish it
                    if (!(alive = step("(?=Help)? ") && attack_here())) break;
                    continue;
                }
                int aboard = -1, here = -1;
                std::string said = screen_since(c, from);
                size_t at = said.rfind("You have ");
                if (at != std::string::npos)
                    std::sscanf(uncommas(said.substr(at)).c_str(), "You have %d fighters aboard and %d", &aboard, &here);
                shown_aboard(aboard, "before deploying");
                // Where a hostile group lies, fighters are only taken back, so the
                // sector empties for the group to be laid again.
                const int32_t keep = aboard > 0 && u.hostile[s] == 0 ? here + 1 : std::max(here - 1, 0);
                if (!(alive = step("defending this sector?"))) break;
                v.aboard_pending.insert(aboard + here - keep);
                if (keep > 0) {
                    type(c, std::to_string(keep) + "\r");
                    if (!(alive = step("(C)orporate or (P)ersonal"))) break;
                    type(c, "C");
                    if (!(alive = step("charge a (T)oll?"))) break;
                    commit("D");
                } else {
                    commit(std::to_string(keep) + "\r");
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
            } else if (what == 10) {  // a visit at the port
                if (!(alive = trade())) break;
            } else if (what == 11) {  // attack whatever is hostile here
                if (!(alive = attack_here())) break;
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
                commit("\r");
                // A node past the rate a person types has its letter refused, and
                // the computer asks for its next command without logging anything.
                const int logged = step_any({"Message logged with the Galactic M.A.I.L. Service.", "Computer command"});
                if (!(alive = logged >= 0)) break;
                if (logged == 0) log << "mail " << text << "\n";
                type(c, "Q");
                if (!(alive = step("(?=Help)? "))) break;
            }
        }
        if (open_attack != 0) v.unseen_attacks.push_back(open_attack);
        unseen_deals += open_deal;
        sh->door_pid[i].store(0);
        // Going out of scope hangs up and waits for the door to end.
    }
    log << "sessions " << sessions << " actions " << actions << " deals " << deals << " fights " << fights
        << " retreats " << retreats << " commanded " << commanded << " unseen " << unseen_deals << "\n";
    log << "sector " << v.sector;
    for (int32_t s : v.sector_pending) log << " " << s;
    log << "\naboard " << v.aboard;
    for (int32_t a : v.aboard_pending) log << " " << a;
    log << "\n";
    log << "goods " << v.held[0] << " " << v.held[1] << " " << v.held[2] << " " << v.held[3] << "\n";
    for (const goods& h : v.held_pending) log << "goods " << h[0] << " " << h[1] << " " << h[2] << " " << h[3] << "\n";
    for (int32_t s : v.unseen_attacks) log << "tried " << s << "\n";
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

// What the economy keeps whatever is traded: credits of traders and port vaults
// (and uncollected tolls), and for each commodity the cargo carried plus the
// stock of the ports selling it minus the demand left at the ports buying it.
std::array<int64_t, 4> economy() {
    std::array<int64_t, 4> e{};
    for (int i = 0; i < db.hdr.max_players; i++) {
        const player_rec& p = db.players[i];
        if (!p.in_use) continue;
        e[0] += p.credits;
        for (int c = 0; c < ncomm; c++) e[static_cast<size_t>(c) + 1] += p.cargo[c];
    }
    for (int32_t s = 1; s <= db.hdr.num_sectors; s++) {
        const sector_rec& r = db.sectors[s];
        e[0] += r.port_credits + int64_t{r.toll_credits};
        if (r.port_class < 1 || r.port_class > 8) continue;
        for (int c = 0; c < ncomm; c++)
            e[static_cast<size_t>(c) + 1] += port_buys(r.port_class, c) ? -int64_t{r.port_stock[c]} : r.port_stock[c];
    }
    return e;
}

}  // namespace

TEST(Crash, sixteen_nodes_killed_at_random_keep_every_change_they_showed) {
    const time_t t0 = time(nullptr);
    game_dir g(nodes_n + 4, "Ferrengi = 0\r\nAliens = 0\r\nMaxCorpMembers = 50\r\n");
    universe_map u;
    int64_t fighters_total = 0;
    std::array<int64_t, 4> economy_start{};
    int32_t days_run = 0;
    {
        ASSERT_EQ(db_open(g.path.c_str()), 0);
        db_lock();
        // One corporation for all, so their fighters are friends to each other;
        // a raider outside it, parked in FedSpace where nobody can fight him.
        fresh_corp(1, "Crash Test Inc").ceo = 1;
        for (int i = 0; i <= postmaster; i++) {
            player_rec& p = door_ready_trader(i, alias_of(i).c_str(), 11 + 3 * i);
            p.turns = 1000000;
            p.fighters = start_fighters;
            p.credits = start_credits;
            for (int32_t& c : p.cargo) c = start_cargo;
            p.corp = 1;
        }
        door_ready_trader(raider, "Raider", 1);
        // Nothing in the way but the other nodes and a small hostile group in every
        // sector outside FedSpace where no node starts, of the raider or of
        // mercenaries: few enough fighters that a retreat costs nothing (fewer than
        // 20), so a caller meets them only in fights he cannot lose and in retreats
        // that cannot hurt. The ports have room and credits enough never to clamp a deal.
        for (int32_t s = 1; s <= db.hdr.num_sectors; s++) {
            sector_rec& r = db.sectors[s];
            r.navhaz = 0;
            r.fighters = 0;
            r.fig_owner = 0;
            r.fig_mode = fig_defensive;
            r.toll_credits = 0;
            r.photon_until = 0;
            r.armids = r.limpets = 0;
            r.armid_owner = r.limpet_owner = 0;
            const bool start = s >= 11 && s <= 11 + 3 * postmaster && (s - 11) % 3 == 0;
            if (s > 10 && !start && s != db.hdr.stardock_sector) {
                r.fighters = 1 + (s * 7) % 19;
                r.fig_owner = s % 2 ? raider + 1 : owner_rogue;
            }
            if (r.port_class >= 1 && r.port_class <= 8) {
                for (int c = 0; c < ncomm; c++) r.port_max[c] = r.port_stock[c] = 20000;
                r.port_credits = 1000000000;
            }
        }
        mark_all_dirty();
        db_unlock();
        u.stardock = db.hdr.stardock_sector;
        u.off_odds = ships[db.players[0].ship_type].off_odds;
        for (int32_t s = 0; s <= db.hdr.num_sectors; s++) {
            const sector_rec& r = db.sectors[s];
            std::array<int32_t, 6> w;
            std::copy(std::begin(r.warps), std::end(r.warps), w.begin());
            u.warps.push_back(w);
            u.port_class.push_back(s > 0 ? r.port_class : -1);
            u.hostile.push_back(s > 0 ? r.fighters : 0);
            u.hostile_owner.push_back(s > 0 ? r.fig_owner : 0);
            if (s > 0) fighters_total += r.fighters;
        }
        for (int i = 0; i < db.hdr.max_players; i++)
            if (db.players[i].in_use) fighters_total += db.players[i].fighters;
        economy_start = economy();
        days_run = db.hdr.days_run;
        db_close();
    }
    for (int i = 0; i <= postmaster; i++) {
        ASSERT_NE(u.warps[11 + 3 * i][0], 0);
        ASSERT_EQ(u.hostile[11 + 3 * i], 0);
    }
    int trading_ports = 0;
    for (int pc : u.port_class) trading_ports += pc >= 1 && pc <= 8;
    ASSERT_GT(trading_ports, 10);

    temp_game_dir logs;
    auto* sh = static_cast<shared_state*>(
        mmap(nullptr, sizeof(shared_state), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(sh, MAP_FAILED);
    new (sh) shared_state{};
    std::vector<pid_t> players;
    for (int i = 0; i < nodes_n; i++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) play_node(i, g, u, sh, logs.file(("node" + std::to_string(i)).c_str()));
        players.push_back(pid);
    }

    // The killer: a random node at a random moment, a few times a second. Between
    // kills the raider's side lays a destroyed group again, as a node would, so
    // that fights go on for the whole run, in the lanes and under the callers' noses.
    std::mt19937 rng(20261216);
    int kills = 0, groups_laid = 0;
    long long longest_wait = 0;  // for the lock, by the raider's side
    std::vector<int> laid(u.hostile.size());
    for (size_t s = 0; s < laid.size(); s++) laid[s] = u.hostile[s] > 0;
    ASSERT_EQ(db_open(g.path.c_str()), 0);
    std::fprintf(stderr, "[crash %lld s] %d nodes playing\n", static_cast<long long>(time(nullptr) - t0), nodes_n);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(play_seconds());
    while (std::chrono::steady_clock::now() < end) {
        usleep(50000 + rng() % 400000);
        const int victim = static_cast<int>(rng() % nodes_n);
        const int pid = sh->door_pid[victim].load();
        if (pid > 0 && kill(pid, SIGKILL) == 0) kills++;
        const auto asked = std::chrono::steady_clock::now();
        db_lock();
        longest_wait = std::max<long long>(
            longest_wait,
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count());
        // Half the time where a node stands, for him to meet with his attack command.
        const int32_t s = rng() % 2 ? db.players[rng() % nodes_n].sector
                                    : 11 + static_cast<int32_t>(rng() % static_cast<uint32_t>(db.hdr.num_sectors - 10));
        sector_rec& r = db.sectors[s];
        const size_t k = static_cast<size_t>(s);
        if (u.hostile[k] > 0 && r.fighters == 0) {
            r.fighters = u.hostile[k];
            r.fig_owner = u.hostile_owner[k];
            r.fig_mode = fig_defensive;
            r.toll_credits = 0;
            db_dirty_sec(s);
            laid[k]++;
            groups_laid++;
            fighters_total += u.hostile[k];
        }
        db_unlock();
    }
    db_close();
    sh->stop.store(1);
    std::fprintf(stderr, "[crash %lld s]", static_cast<long long>(time(nullptr) - t0));
    std::fprintf(stderr, " %d kills, %d aimed at a change; stopping (longest wait for the lock %lld ms)\n", kills,
                 sh->aimed_kills.load(), longest_wait);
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
    int confirmed_letters = 0, sessions = 0, actions = 0, deals = 0, fights = 0, retreats = 0, commanded = 0;
    int unseen_deals = 0, unseen_fights = 0;
    std::vector<int> won(u.hostile.size()), tried(u.hostile.size());
    // Daily maintenance (a test run across midnight) regenerates the ports.
    const bool same_day = db.hdr.days_run == days_run;
    for (int i = 0; i < nodes_n; i++) {
        SCOPED_TRACE(alias_of(i));
        std::vector<std::string> lines;
        std::ifstream in(logs.file(("node" + std::to_string(i)).c_str()));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        for (const std::string& l : lines) {
            if (l.rfind("bad ", 0) == 0) ADD_FAILURE() << l;
            if (l.rfind("slow ", 0) == 0) std::fprintf(stderr, "%s\n", l.c_str());
            int ss = 0, aa = 0, dd = 0, ff = 0, rr = 0, cc = 0, uu = 0;
            if (std::sscanf(l.c_str(), "sessions %d actions %d deals %d fights %d retreats %d commanded %d unseen %d",
                            &ss, &aa, &dd, &ff, &rr, &cc, &uu) == 7) {
                commanded += cc;
                unseen_deals += uu;
                sessions += ss;
                actions += aa;
                deals += dd;
                fights += ff;
                retreats += rr;
            }
            int sector = 0;
            if (std::sscanf(l.c_str(), "won %d", &sector) == 1 && sector > 0 && sector < static_cast<int>(won.size()))
                won[static_cast<size_t>(sector)]++;
            if (std::sscanf(l.c_str(), "tried %d", &sector) == 1 && sector > 0 &&
                sector < static_cast<int>(tried.size())) {
                tried[static_cast<size_t>(sector)]++;
                unseen_fights++;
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
        // Credits and cargo are what the last port visit showed, or what a deal
        // asked for after it would have made them.
        std::set<goods> held;
        for (const std::string& l : lines) {
            long long h[4];
            if (std::sscanf(l.c_str(), "goods %lld %lld %lld %lld", &h[0], &h[1], &h[2], &h[3]) == 4)
                held.insert(goods{h[0], h[1], h[2], h[3]});
        }
        const goods in_files{p.credits, p.cargo[0], p.cargo[1], p.cargo[2]};
        if (same_day) {
            EXPECT_TRUE(held.count(in_files))
                << p.credits << " credits, cargo " << p.cargo[0] << "/" << p.cargo[1] << "/" << p.cargo[2];
        }
    }
    for (int i = 0; i < db.hdr.max_players; i++)
        if (db.players[i].in_use) fighters_now += db.players[i].fighters;
    // Each hostile group is whole, or gone in one fight that a caller won or
    // asked for; a fight shown as won took it away.
    int64_t destroyed = 0;
    for (int32_t s = 1; s <= db.hdr.num_sectors; s++) {
        const sector_rec& r = db.sectors[s];
        fighters_now += r.fighters;
        const size_t k = static_cast<size_t>(s);
        if (u.hostile[k] == 0) continue;
        SCOPED_TRACE("hostile fighters in sector " + std::to_string(s));
        const bool whole = r.fig_owner == u.hostile_owner[k] && r.fighters == u.hostile[k];
        EXPECT_TRUE(whole || owner_friendly(r.fig_owner, 0)) << r.fighters << " of owner " << r.fig_owner;
        const int fallen = laid[k] - (whole ? 1 : 0);
        EXPECT_LE(won[k], fallen) << "a fight shown as won left the fighters in place";
        EXPECT_LE(fallen, won[k] + tried[k]) << "fighters destroyed in no fight a caller asked for";
        destroyed += int64_t{fallen} * (u.hostile[k] + u.hostile[k] * 10 / u.off_odds);
    }
    // Fighters only move between ships and sectors, or fall in those fights:
    // none made, none lost otherwise.
    EXPECT_EQ(fighters_now, fighters_total - destroyed);
    // Credits and goods only change hands.
    if (same_day) {
        EXPECT_EQ(economy(), economy_start);
    }
    EXPECT_GT(confirmed_letters, 0) << "the nodes hardly got going";
    EXPECT_GT(deals, 0) << "no deal was settled";
    EXPECT_GT(fights, 0) << "no fight was won";
    std::vector<int32_t> final_sector(nodes_n);
    for (int i = 0; i < nodes_n; i++) final_sector[i] = db.players[i].sector;
    db_close();

    std::fprintf(stderr, "[crash %lld s]", static_cast<long long>(time(nullptr) - t0));
    std::fprintf(stderr,
                 " files compared: %d sessions, %d commands, %d letters, %d deals, %d fights won (%d attack commands), "
                 "%d groups laid again, %d retreats; killed before the outcome: %d offers, %d attacks\n",
                 sessions, actions, confirmed_letters, deals, fights, commanded, groups_laid, retreats, unseen_deals,
                 unseen_fights);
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
