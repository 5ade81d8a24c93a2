// zq64-web's command line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "web/web.h"

namespace {

void web_usage() {
    std::fprintf(stderr,
                 "zq64-web - play ZQ64 in a browser: one standalone door per caller\n"
                 "\n"
                 "Usage: zq64-web -P <game dir> [options]\n"
                 "  -P <dir>               game directory of every door\n"
                 "  --listen <address>     address to listen on (default 127.0.0.1)\n"
                 "  --port <port>          port (default 8064; 0 picks a free one)\n"
                 "  --door <path>          the zq64 to start (default: beside zq64-web)\n"
                 "  --web <dir>            the page's files (default: beside zq64-web, then the installed ones)\n"
                 "  --max <n>              callers at once (default 32)\n"
                 "  --max-per-address <n>  callers at once from one address (default 4)\n"
                 "  --origin <origin>      also accept WebSockets from this page origin (repeatable)\n"
                 "  --any-origin           accept WebSockets from any page (no Origin check)\n"
                 "  --trust-proxy <addr>   believe X-Forwarded-For from this reverse proxy (repeatable)\n"
                 "  --idle <seconds>       a browser that stops answering pings is dropped (default 60)\n");
}

// The directory this program lies in, with a trailing '/'.
std::string exe_dir() {
    // readlink writes no terminating zero, so the string below is built from the returned length
    // n.
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // With no /proc link to read, the default paths become relative to the current directory.
    if (n <= 0) return "./";
    std::string p(buf, static_cast<size_t>(n));
    // The slash stays, so callers append names directly: /opt/bin/zq64-web gives /opt/bin/.
    return p.substr(0, p.rfind('/') + 1);
}

bool file_exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

// A whole decimal number in [lo, hi], or -1.
long number(const char* s, long lo, long hi) {
    char* end = nullptr;
    // strtol reports overflow only through errno and never clears it, so an old error would reject
    // a good number.
    errno = 0;
    long v = std::strtol(s, &end, 10);
    // end == s catches text with no digits and *end catches a tail, as in "80x". Since -1 means
    // failure, lo must not be negative.
    if (errno || end == s || *end || v < lo || v > hi) return -1;
    return v;
}

}  // namespace

// Fills web.opt from the arguments, then the defaults, then checks the door and loads the page.
// All of it comes before web_run, whose callbacks read web.opt for every connection and door.
int main(int argc, char** argv) {
    web_options& o = web.opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Reports a bad value itself, so each caller only has to return 1.
        auto need = [&](long lo, long hi) {
            long n = v ? number(v, lo, hi) : -1;
            if (n < 0) std::fprintf(stderr, "zq64-web: %s wants a number from %ld to %ld\n", a.c_str(), lo, hi);
            return n;
        };
        long n = 0;
        // Options without a value are handled before the check on v, so they may stand last on the
        // line.
        if (a == "--any-origin") {
            o.any_origin = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            web_usage();
            return 0;
        }
        if (!v) {
            std::fprintf(stderr, "zq64-web: unknown option or missing value: %s\n", a.c_str());
            web_usage();
            return 1;
        }
        // Steps over the value, which v still points to, so the loop does not read it as an
        // option.
        ++i;
        if (a == "-P") {
            o.game_dir = v;
        } else if (a == "--listen") {
            o.address = v;
        } else if (a == "--port") {
            // The upper bound makes the cast to uint16_t lossless.
            if ((n = need(0, 65535)) < 0) return 1;
            o.port = static_cast<uint16_t>(n);
        } else if (a == "--door") {
            o.door = v;
        } else if (a == "--web") {
            o.web_dir = v;
        } else if (a == "--max") {
            // This also sets the cap on TCP connections: 32 doors plus tcp_spare allow 96.
            if ((n = need(1, 4096)) < 0) return 1;
            o.max_calls = static_cast<int>(n);
        } else if (a == "--max-per-address") {
            if ((n = need(1, 4096)) < 0) return 1;
            o.max_per_addr = static_cast<int>(n);
        } else if (a == "--origin") {
            o.origins.push_back(v);
        } else if (a == "--trust-proxy") {
            boost::system::error_code ec;
            // With ec passed, a malformed address comes back as an error instead of an exception.
            auto addr = asio::ip::make_address(v, ec);
            if (ec) {
                std::fprintf(stderr, "zq64-web: --trust-proxy wants an address, not %s\n", v);
                return 1;
            }
            o.trusted_proxies.push_back(addr);
        } else if (a == "--idle") {
            if ((n = need(5, 86400)) < 0) return 1;
            o.idle_secs = static_cast<int>(n);
        } else {
            std::fprintf(stderr, "zq64-web: unknown option: %s\n", a.c_str());
            web_usage();
            return 1;
        }
    }
    if (o.game_dir.empty()) {
        std::fprintf(stderr, "zq64-web: -P names the game directory\n");
        web_usage();
        return 1;
    }
    std::string here = exe_dir();
    // Defaults are filled in after the loop, so an option wins wherever it stands.
    if (o.door.empty()) o.door = here + "zq64";
    if (o.web_dir.empty()) {
        // Beside the program in a build tree; under the prefix it was installed in.
        if (file_exists(here + "web/index.html"))
            o.web_dir = here + "web";
        else if (file_exists(here + "../share/zq64/web/index.html"))
            o.web_dir = here + "../share/zq64/web";
        else
            o.web_dir = ZQ64_WEB_DIR;
    }
    // Checked once here; otherwise each caller would connect first and then lose his door when
    // execv fails.
    if (::access(o.door.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "zq64-web: no door to start at %s (see --door)\n", o.door.c_str());
        return 1;
    }
    if (web_files_load() != 0) return 1;
    asio::io_context io;
    // Blocks until the gateway stops; a failure to listen returns 1 as the exit code.
    return web_run(io);
}
