// zq64-web: a small gateway that lets a caller play ZQ64 in a browser. It serves
// one page (xterm.js and our script) and a WebSocket endpoint; each WebSocket gets
// one standalone door of its own on one end of a socket pair, and the gateway
// relays bytes both ways until either side closes. POSIX only, a program apart
// from the door: it includes nothing of the game.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>  // before Asio: Boost 1.74's awaitable.hpp uses std::exchange without it
#include <vector>

#include <boost/asio.hpp>

namespace asio = boost::asio;

// What the command line said (see web_usage for the meaning of each).
struct web_options {
    std::string address = "127.0.0.1";  // where to listen
    uint16_t port = 8064;
    std::string game_dir;               // -P for every door
    std::string door;                   // the zq64 to start; beside zq64-web unless told
    std::string web_dir;                // the page's files; found beside the program unless told
    int max_calls = 32;                 // doors running at once, all callers
    int max_per_addr = 4;               // doors running at once from one caller's address
    std::vector<std::string> origins;   // Origin values allowed besides the gateway's own host
    bool any_origin = false;            // no Origin check at all (tests, odd proxies)
    std::vector<asio::ip::address> trusted_proxies;  // whose X-Forwarded-For is believed
    int idle_secs = 60;                 // a WebSocket silent this long (no pong) is dead
};

// The gateway's state: one record, as the door keeps its own.
struct web_state {
    web_options opt;
    std::map<pid_t, std::string> doors;         // running doors and the address each serves
    std::map<std::string, int> doors_by_addr;   // running doors per caller address
    int open_tcp = 0;                           // TCP connections open (pages, sockets)
    bool stopping = false;                      // SIGTERM: no new callers
};
extern web_state web;

// One file the gateway serves, read once at start.
struct web_file {
    std::string body;
    const char* type;
};

// Reads the page's files from web.opt.web_dir. 0, or -1 after saying which is missing.
int web_files_load();
// The file for a request target, or nullptr (any path not in the page's own short list).
const web_file* web_file_for(std::string_view target);
// The Content-Security-Policy and other headers every answer carries.
extern const char* const web_csp;

// True when a WebSocket request's Origin may open a door: the gateway's own host
// (the Host header, http or https), one of --origin, or --any-origin.
bool web_origin_ok(std::string_view origin, std::string_view host);
// The caller's address: the peer, or the last X-Forwarded-For entry when the peer
// is a trusted proxy and the entry is an address.
std::string web_caller_addr(const asio::ip::address& peer, std::string_view forwarded_for);

// Removes telnet commands from the door's output (the door speaks telnet to its
// socket, the browser's terminal does not); keeps state across calls in *state.
void web_strip_telnet(const unsigned char* in, size_t n, int* state, std::string& out);
// Keeps of a caller's typed text what a telnet caller could send: 7-bit bytes.
void web_keys(std::string_view typed, std::string& out);

// Starts a door for a caller at addr with *door_fd as its end of a new socket pair.
// The door's pid, or -1 (nothing started, nothing left open).
pid_t web_door_start(const std::string& addr, int* door_fd);
// Reaps every door that has ended; updates the counts.
void web_doors_reap();

// Accepts connections until SIGTERM or SIGINT, then ends every call in order.
int web_run(asio::io_context& io);
