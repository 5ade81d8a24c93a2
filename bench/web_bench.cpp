// The browser gateway: a key's round trip (typed, echoed by the door, back on the
// caller's screen) through zq64-web's WebSocket against the same over telnet
// straight to the door (socat as the listener, the socket handed to the door), as
// a ratio measured in one run with the two interleaved; and what 32 idle browser
// callers cost the gateway in memory and CPU.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <benchmark/benchmark.h>

#include "support/listener.h"
#include "support/session_driver.h"
#include "support/temp_game.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

double now_us() {
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

// The port from zq64-web's first line ("... listening on ... port N"), or 0.
int web_port(listener& gw) {
    const std::string line = gw.err_line();
    auto at = line.rfind("port ");
    return at == std::string::npos ? 0 : std::stoi(line.substr(at + 5));
}

// A browser caller without the browser: Beast's WebSocket client.
struct web_client {
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    beast::flat_buffer buf;
    std::string seen;
};

void web_open(web_client& c, int port) {
    c.ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)));
    c.ws.next_layer().set_option(tcp::no_delay(true));  // as browsers do
    timeval tv{10, 0};  // a door that never answers fails the run instead of hanging it
    setsockopt(c.ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string host = "127.0.0.1:" + std::to_string(port);
    c.ws.set_option(websocket::stream_base::decorator(
        [host](websocket::request_type& r) { r.set(beast::http::field::origin, "http://" + host); }));
    c.ws.handshake(host, "/ws");
    c.ws.text(true);
}

bool web_expect(web_client& c, std::string_view s) {
    for (;;) {
        auto at = c.seen.find(s);
        if (at != std::string::npos) {
            c.seen.erase(0, at + s.size());
            return true;
        }
        boost::system::error_code ec;
        c.ws.read(c.buf, ec);
        if (ec) return false;
        auto d = c.buf.data();
        c.seen.append(static_cast<const char*>(d.data()), d.size());
        c.buf.consume(c.buf.size());
    }
}

std::string web_bin() { return ZQ64_WEB_BIN; }

// A game with its universe, for both ways in.
std::string made_game(temp_game_dir& g) {
    std::string out, err;
    run_zq64({"MAINT", "-P", g.path}, &out, &err);
    return g.path;
}

constexpr const char* name_prompt = "Your trader's name, or a new one: ";

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// One iteration: `keys` round trips each way, alternating telnet and the gateway,
// at the name prompt (a letter echoed, then a backspace rubbing it out).
void key_round_trip(benchmark::State& state) {
    temp_game_dir g;
    std::string game = made_game(g);
    int port = free_port();
    listener socat({tool("socat"), "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                    std::string("EXEC:") + ZQ64_BIN + " -H 0 -NOLOCAL -P " + game + ",nofork"});
    listener gw({web_bin(), "-P", game, "--port", "0"}, true);
    int wport = web_port(gw);
    zq_node tn = telnet_connect(port);
    web_client wc;
    if (tn.fd < 0 || wport == 0) return state.SkipWithError("no listener");
    web_open(wc, wport);
    if (!node_expect(tn, name_prompt, 20000) || !web_expect(wc, name_prompt)) return state.SkipWithError("no prompt");
    const int keys = static_cast<int>(state.range(0));
    std::vector<double> telnet_us, web_us;
    for (auto _ : state) {
        for (int i = 0; i < keys; i++) {
            const char* key = i % 2 ? "\b" : "a";
            const char* echo = i % 2 ? "\b \b" : "a";
            double t0 = now_us();
            node_send(tn, key);
            if (!node_expect(tn, echo)) return state.SkipWithError("telnet: no echo");
            double t1 = now_us();
            wc.ws.write(asio::buffer(std::string(key)));
            if (!web_expect(wc, echo)) return state.SkipWithError("web: no echo");
            double t2 = now_us();
            telnet_us.push_back(t1 - t0);
            web_us.push_back(t2 - t1);
        }
    }
    // Medians: on a shared machine a few keys wait for the scheduler, and a mean
    // would measure those waits rather than the way in.
    const double tn_med = median(telnet_us), web_med = median(web_us);
    state.counters["telnet_us"] = tn_med;
    state.counters["web_us"] = web_med;
    state.counters["web_to_telnet"] = web_med / tn_med;
    node_hangup(tn);
}

long rss_kb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

double cpu_secs(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream in(s.substr(s.rfind(')') + 2));
    std::string field;
    long ut = 0, st = 0;
    for (int i = 3; i <= 15 && in >> field; i++) {
        if (i == 14) ut = std::stol(field);
        if (i == 15) st = std::stol(field);
    }
    return static_cast<double>(ut + st) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// 32 browser callers sit at the name prompt: the gateway's memory per caller and
// its CPU while they are idle (10 seconds), beside one door's own memory.
void idle_callers(benchmark::State& state) {
    const int callers = static_cast<int>(state.range(0));
    temp_game_dir g;
    std::string game = made_game(g);
    for (auto _ : state) {
        listener gw({web_bin(), "-P", game, "--port", "0", "--max", "64", "--max-per-address", "64"}, true);
        int wport = web_port(gw);
        if (wport == 0) return state.SkipWithError("no gateway");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        long before = rss_kb(gw.pid);
        std::vector<std::unique_ptr<web_client>> cs;
        for (int i = 0; i < callers; i++) {
            cs.push_back(std::make_unique<web_client>());
            web_open(*cs.back(), wport);
        }
        for (auto& c : cs)
            if (!web_expect(*c, name_prompt)) return state.SkipWithError("no prompt");
        long after = rss_kb(gw.pid);
        double cpu0 = cpu_secs(gw.pid), t0 = now_us();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        double cpu = cpu_secs(gw.pid) - cpu0, wall = (now_us() - t0) / 1e6;
        long door_kb = 0;
        {
            std::ifstream kids("/proc/" + std::to_string(gw.pid) + "/task/" + std::to_string(gw.pid) + "/children");
            pid_t first = 0;
            if (kids >> first) door_kb = rss_kb(first);
        }
        state.counters["gateway_kb_start"] = static_cast<double>(before);
        state.counters["gateway_kb_per_caller"] = static_cast<double>(after - before) / callers;
        state.counters["gateway_cpu_pct_idle"] = 100.0 * cpu / wall;
        state.counters["door_kb"] = static_cast<double>(door_kb);
        cs.clear();
    }
}

}  // namespace

BENCHMARK(key_round_trip)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(idle_callers)->Arg(32)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
