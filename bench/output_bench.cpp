// What the terminal's output path costs: a sector screen with its colour codes
// turned into ANSI and CR LF, queued and sent to a socket, against the plainest
// buffered converter doing the same work (a table lookup per colour code, one
// string, one send). The terminal should stay within 1.5 times the plain one.
//
// output_path: t_out of the screen and t_flush, as at a key wait.
// plain_converter: the same bytes built into one string and handed to the link
// in one call, as the terminal's flush does.
// A thread on the caller's end reads everything, so neither waits for the socket.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "term/term.h"

namespace {

// Eighteen lines in the shape of a busy sector display, about 1.4 KB of text.
std::string sector_screen() {
    std::string s = "\n|10Sector  |14: |11 4213 |02in |01The Andromeda Expanse|07\n";
    s += "|05Beacon  |14: |04FedSpace, No combat|07\n";
    s += "|05Port    |14: |11Proxima Station|14, |05Class |119 |05(|02B|10B|02B|05)|07\n";
    for (int i = 0; i < 6; i++)
        s += "|05Ships   |14: |11Trader " + std::to_string(i) + " |05[|14Owned by|05] |11Corp " +
             std::to_string(i) + "|05, |05w/ |141,250 |05ftrs,|07\n";
    for (int i = 0; i < 4; i++)
        s += "|05Planets |14: |10(M) |11Terra Nova " + std::to_string(i) + " |05[|14Citadel|05]|07\n";
    s += "|05Fighters|14: |1112,000 |05(|14belong to your Corp|05) [|14Toll|05]|07\n";
    s += "|05Mines   |14: |11250 |05(|14Type 1 Armid|05)|07\n";
    s += "|02Warps to Sector(s) |14:  |11(4214)|02 - |114215|02 - |11(4216)|02 - |114217|07\n";
    s += "\n|05Command [|14TL=00:59:12|05]|07:|05[|144213|05] |07(?=Help)? ";
    return s;
}

// A socketpair whose caller end is read empty by a thread for as long as it lives.
struct drained_link {
    int sv[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::thread reader;
    drained_link() {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
        reader = std::thread([this] {
            char buf[65536];
            while (!stop.load()) {
                if (read(sv[1], buf, sizeof buf) <= 0) break;
            }
        });
    }
    ~drained_link() {
        stop = true;
        shutdown(sv[0], SHUT_RDWR);
        reader.join();
        close(sv[0]);
        close(sv[1]);
    }
};

void output_path(benchmark::State& state) {
    drained_link link;
    if (comm_open(link_socket, link.sv[0], 0) != 0) std::abort();
    tcfg = term_cfg{1, 24, 0, 0, 0};
    t_init();
    const std::string screen = sector_screen();
    for (auto _ : state) {
        t_out(screen);
        t_flush();
    }
    comm_close();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen.size()));
}
BENCHMARK(output_path);

// The ANSI sequence of a pipe colour code, or "" for codes that change nothing.
struct ansi_table {
    std::string seq[24];
    ansi_table() {
        static const int dos2ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        char b[24];
        for (int fg = 0; fg < 16; fg++) {
            snprintf(b, sizeof b, "\x1b[0;%s3%d;40m", fg >= 8 ? "1;" : "", dos2ansi[fg & 7]);
            seq[fg] = b;
        }
        for (int bg = 0; bg < 8; bg++) {
            snprintf(b, sizeof b, "\x1b[0;37;4%dm", dos2ansi[bg]);
            seq[16 + bg] = b;
        }
    }
};

void plain_converter(benchmark::State& state) {
    drained_link link;
    if (comm_open(link_socket, link.sv[0], 0) != 0) std::abort();
    const ansi_table table;
    const std::string screen = sector_screen();
    std::string out;
    out.reserve(8192);
    for (auto _ : state) {
        out.clear();
        const char* s = screen.data();
        const size_t n = screen.size();
        for (size_t i = 0; i < n; i++) {
            const char c = s[i];
            if (c == '\n') {
                out += "\r\n";
            } else if (c == '|' && i + 2 < n && s[i + 1] >= '0' && s[i + 1] <= '9' && s[i + 2] >= '0' &&
                       s[i + 2] <= '9') {
                const int code = (s[i + 1] - '0') * 10 + (s[i + 2] - '0');
                if (code < 24) out += table.seq[code];
                i += 2;
            } else {
                out += c;
            }
        }
        comm_send(out.data(), static_cast<int32_t>(out.size()));
    }
    comm_close();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen.size()));
}
BENCHMARK(plain_converter);

}  // namespace
