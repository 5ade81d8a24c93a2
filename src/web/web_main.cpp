// zq64-web's main: the command line, the listener, the page over HTTP and the
// relay between each caller's WebSocket and his door. One thread; Boost.Beast
// speaks HTTP and WebSocket, Boost.Asio waits on sockets, the doors' socket
// pairs and the signals.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <optional>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "web/web.h"

web_state web;

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using namespace std::chrono_literals;

constexpr size_t header_max = 8192;       // an HTTP request's headers
constexpr size_t message_max = 4096;      // a WebSocket message from the browser: keys, a paste
// All callers together may hold well over what one address may (a browser keeps a
// dozen or more connections open to load and keep its page), so a flood from one
// address never uses up what the others need to load the page.
constexpr int tcp_spare = 64;             // TCP connections beyond the doors (pages, refusals)
constexpr int tcp_spare_per_addr = 24;    // the same for one address (a proxy's has no cap)
constexpr auto request_time = 10s;        // to send a whole request, or finish the WebSocket handshake
constexpr auto stop_wait = 15s;           // SIGTERM: how long the doors get to end in order

std::map<std::string, int> tcp_by_peer;  // open TCP connections per peer address

void tcp_release(const std::string& peer) {
    --web.open_tcp;
    auto it = tcp_by_peer.find(peer);
    if (it != tcp_by_peer.end() && --it->second <= 0) tcp_by_peer.erase(it);
}

// A caller's WebSocket and his door.
struct web_call {
    websocket::stream<beast::tcp_stream> ws;
    asio::local::stream_protocol::socket door;
    beast::flat_buffer in;                 // the browser's last message
    std::string keys;                      // its keys on their way to the door
    std::array<unsigned char, 4096> raw;   // the door's last read
    std::string screen;                    // its output on the way to the browser
    int telnet_state = 0;
    std::string addr;
    pid_t pid = -1;
    bool ended = false;
    web_call(tcp::socket s, asio::io_context& io) : ws(std::move(s)), door(io) {}
    ~web_call() { tcp_release(peer); }  // the TCP connection it took over from its page request
    std::string peer;
};

std::list<std::weak_ptr<web_call>> calls;  // for SIGTERM: every call that may be live

// An HTTP connection until it asks for a WebSocket or ends.
struct http_conn {
    beast::tcp_stream stream;
    std::string peer;          // whose share of the TCP connections this is
    beast::flat_buffer buf;
    std::optional<http::request_parser<http::string_body>> parser;
    bool counted = true;
    http_conn(tcp::socket s, std::string from) : stream(std::move(s)), peer(std::move(from)) {}
    ~http_conn() {
        if (counted) tcp_release(peer);
    }
};

std::string_view sv(beast::string_view s) { return {s.data(), s.size()}; }

asio::ip::address peer_of(beast::tcp_stream& s) {
    error_code ec;
    auto ep = s.socket().remote_endpoint(ec);
    return ec ? asio::ip::address() : ep.address();
}

// Ends a call in order, once: the door's socket closes (the door sees the caller
// hang up and marks his trader offline) and the browser is told why, if it is still there.
void call_end(const std::shared_ptr<web_call>& c, const char* why) {
    if (c->ended) return;
    c->ended = true;
    error_code ec;
    c->door.shutdown(asio::socket_base::shutdown_both, ec);
    c->door.close(ec);
    if (why && c->ws.is_open()) {
        beast::get_lowest_layer(c->ws).expires_after(5s);
        c->ws.async_close(websocket::close_reason(websocket::close_code::normal, why),
                          [c](error_code) { beast::get_lowest_layer(c->ws).close(); });
    } else {
        beast::get_lowest_layer(c->ws).close();
    }
}

void door_read(const std::shared_ptr<web_call>& c) {
    c->door.async_read_some(asio::buffer(c->raw), [c](error_code ec, size_t n) {
        if (ec) return call_end(c, "The game has ended.");
        c->screen.clear();
        web_strip_telnet(c->raw.data(), n, &c->telnet_state, c->screen);
        if (c->screen.empty()) return door_read(c);
        c->ws.async_write(asio::buffer(c->screen), [c](error_code ec, size_t) {
            if (ec) return call_end(c, nullptr);
            door_read(c);
        });
    });
}

void ws_read(const std::shared_ptr<web_call>& c) {
    c->ws.async_read(c->in, [c](error_code ec, size_t) {
        if (ec == websocket::error::message_too_big) return call_end(c, nullptr);  // closed with 1009
        if (ec) return call_end(c, nullptr);
        if (!c->ws.got_text()) {
            // The page sends its keys as text; anything else is not from it.
            c->ended = true;
            error_code e;
            c->door.shutdown(asio::socket_base::shutdown_both, e);
            c->door.close(e);
            c->ws.async_close(websocket::close_reason(websocket::close_code::unknown_data, "Keys come as text."),
                              [c](error_code) { beast::get_lowest_layer(c->ws).close(); });
            return;
        }
        c->keys.clear();
        auto data = c->in.data();
        web_keys(std::string_view(static_cast<const char*>(data.data()), data.size()), c->keys);
        c->in.consume(c->in.size());
        if (c->keys.empty()) return ws_read(c);
        asio::async_write(c->door, asio::buffer(c->keys), [c](error_code ec, size_t) {
            if (ec) return call_end(c, "The game has ended.");
            ws_read(c);
        });
    });
}

// Refuses a caller whose WebSocket is open already: he reads why in his terminal.
void ws_refuse(const std::shared_ptr<web_call>& c, const char* why) {
    c->ended = true;
    c->screen = std::string("\r\n") + why + "\r\n";
    c->ws.async_write(asio::buffer(c->screen), [c](error_code ec, size_t) {
        if (ec) return beast::get_lowest_layer(c->ws).close();
        c->ws.async_close(websocket::close_reason(websocket::close_code::try_again_later, "Too many callers."),
                          [c](error_code) { beast::get_lowest_layer(c->ws).close(); });
    });
}

void ws_open(std::shared_ptr<http_conn> h, http::request<http::string_body> req, std::string addr) {
    auto& io = static_cast<asio::io_context&>(h->stream.get_executor().context());
    auto c = std::make_shared<web_call>(h->stream.release_socket(), io);
    h->counted = false;  // the call counts the connection from now on
    c->peer = h->peer;
    c->addr = std::move(addr);
    c->ws.read_message_max(message_max);
    c->ws.binary(true);
    websocket::stream_base::timeout t{};
    t.handshake_timeout = request_time;
    t.idle_timeout = std::chrono::seconds(web.opt.idle_secs);
    t.keep_alive_pings = true;  // a browser answers pings; a vanished one is found within idle_secs
    c->ws.set_option(t);
    c->ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "zq64-web"); }));
    c->ws.async_accept(req, [c](error_code ec) {
        if (ec) return;
        auto per = web.doors_by_addr.find(c->addr);
        int mine = per == web.doors_by_addr.end() ? 0 : per->second;
        if (web.stopping) return ws_refuse(c, "The game is closing for now.  Please call again later.");
        if (static_cast<int>(web.doors.size()) >= web.opt.max_calls) {
            std::fprintf(stderr, "zq64-web: %s refused: %d doors running\n", c->addr.c_str(), web.opt.max_calls);
            return ws_refuse(c, "Too many callers right now.  Please call again later.");
        }
        if (mine >= web.opt.max_per_addr) {
            std::fprintf(stderr, "zq64-web: %s refused: %d doors from that address\n", c->addr.c_str(), mine);
            return ws_refuse(c, "Too many calls from your address right now.  Please call again later.");
        }
        int fd = -1;
        c->pid = web_door_start(c->addr, &fd);
        if (c->pid < 0) return ws_refuse(c, "The game could not be started.  Please call again later.");
        c->door.assign(asio::local::stream_protocol(), fd);
        std::fprintf(stderr, "zq64-web: %s connected, door %d\n", c->addr.c_str(), static_cast<int>(c->pid));
        calls.push_back(c);
        door_read(c);
        ws_read(c);
    });
}

void http_read(std::shared_ptr<http_conn> h);

void http_answer(std::shared_ptr<http_conn> h, http::status st, const web_file* f, bool head, bool keep) {
    auto res = std::make_shared<http::response<http::string_body>>(st, 11);
    res->set(http::field::server, "zq64-web");
    res->set("Content-Security-Policy", web_csp);
    res->set("X-Content-Type-Options", "nosniff");
    res->set("Referrer-Policy", "no-referrer");
    res->set("X-Frame-Options", "DENY");
    res->set(http::field::cache_control, "no-cache");
    if (f) {
        res->set(http::field::content_type, f->type);
        if (!head) res->body() = f->body;
        res->content_length(f->body.size());
    } else {
        res->set(http::field::content_type, "text/plain; charset=utf-8");
        if (st != http::status::no_content) res->body() = std::string(http::obsolete_reason(st)) + "\n";
        res->prepare_payload();
    }
    res->keep_alive(keep);
    http::async_write(h->stream, *res, [h, res, keep](error_code ec, size_t) {
        if (ec || !keep) {
            error_code e;
            h->stream.socket().shutdown(tcp::socket::shutdown_send, e);
            return;
        }
        http_read(h);
    });
}

void http_serve(std::shared_ptr<http_conn> h) {
    http::request<http::string_body> req = h->parser->release();
    std::string_view target = sv(req.target());
    if (websocket::is_upgrade(req)) {
        if (target.substr(0, target.find('?')) != "/ws") return http_answer(h, http::status::not_found, nullptr, false, false);
        auto origin = req[http::field::origin];
        auto host = req[http::field::host];
        auto peer = peer_of(h->stream);
        std::string addr = web_caller_addr(peer, sv(req["X-Forwarded-For"]));
        if (!web_origin_ok(sv(origin), sv(host))) {
            std::fprintf(stderr, "zq64-web: %s refused: Origin \"%.*s\" is not this gateway's\n", addr.c_str(),
                         static_cast<int>(std::min<size_t>(origin.size(), 200)), origin.data());
            return http_answer(h, http::status::forbidden, nullptr, false, false);
        }
        h->stream.expires_never();
        return ws_open(h, std::move(req), std::move(addr));
    }
    bool head = req.method() == http::verb::head;
    if (req.method() != http::verb::get && !head)
        return http_answer(h, http::status::method_not_allowed, nullptr, false, false);
    const web_file* f = web_file_for(target);
    // Browsers ask for an icon on their own; there is none, and no error to show for it.
    if (!f && target == "/favicon.ico") return http_answer(h, http::status::no_content, nullptr, head, req.keep_alive());
    if (!f) return http_answer(h, http::status::not_found, nullptr, head, req.keep_alive());
    http_answer(h, http::status::ok, f, head, req.keep_alive());
}

void http_read(std::shared_ptr<http_conn> h) {
    h->parser.emplace();
    h->parser->header_limit(header_max);
    h->parser->body_limit(message_max);
    h->stream.expires_after(request_time);
    http::async_read(h->stream, h->buf, *h->parser, [h](error_code ec, size_t) {
        if (ec == http::error::header_limit || ec == http::error::body_limit)
            return http_answer(h, http::status::payload_too_large, nullptr, false, false);
        if (ec == http::error::end_of_stream || ec == beast::error::timeout) return;
        if (ec) return http_answer(h, http::status::bad_request, nullptr, false, false);
        http_serve(h);
    });
}

void accept_next(tcp::acceptor& acc) {
    acc.async_accept([&acc](error_code ec, tcp::socket s) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
            error_code e;
            auto ep = s.remote_endpoint(e);
            std::string peer = e ? std::string() : ep.address().to_string();
            bool proxy = false;
            for (const auto& p : web.opt.trusted_proxies) proxy = proxy || (!e && p == ep.address());
            int mine = tcp_by_peer.count(peer) ? tcp_by_peer[peer] : 0;
            if (e || web.open_tcp >= web.opt.max_calls + tcp_spare ||
                (!proxy && mine >= web.opt.max_per_addr + tcp_spare_per_addr)) {
                // A flood: the connection is closed at once, the callers already in play on.
                s.close(e);
            } else {
                // Keys and screens are a few bytes each way: send each at once rather
                // than hold it back for the browser's acknowledgement of the last.
                s.set_option(tcp::no_delay(true), e);
                ++web.open_tcp;
                ++tcp_by_peer[peer];
                http_read(std::make_shared<http_conn>(std::move(s), std::move(peer)));
            }
        } else if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space) {
            // Out of descriptors: wait a moment rather than spin.
            auto t = std::make_shared<asio::steady_timer>(acc.get_executor(), 100ms);
            return t->async_wait([&acc, t](error_code) { accept_next(acc); });
        }
        accept_next(acc);
    });
}

void children_wait(asio::signal_set& sig) {
    sig.async_wait([&sig](error_code ec, int) {
        if (ec) return;
        web_doors_reap();
        children_wait(sig);
    });
}

// SIGTERM: every caller is told, every door sees its caller hang up, and the
// gateway waits (a while) until the last one has ended.
void stop_wait_doors(asio::io_context& io, std::shared_ptr<asio::steady_timer> t,
                     std::chrono::steady_clock::time_point until) {
    web_doors_reap();
    if (web.doors.empty() || std::chrono::steady_clock::now() > until) {
        for (auto& [pid, addr] : web.doors) ::kill(pid, SIGTERM);
        return io.stop();
    }
    t->expires_after(100ms);
    t->async_wait([&io, t, until](error_code) { stop_wait_doors(io, t, until); });
}

}  // namespace

int web_run(asio::io_context& io) {
    error_code ec;
    auto where = asio::ip::make_address(web.opt.address, ec);
    if (ec) {
        std::fprintf(stderr, "zq64-web: %s is not an address to listen on\n", web.opt.address.c_str());
        return 1;
    }
    tcp::acceptor acc(io);
    tcp::endpoint ep(where, web.opt.port);
    acc.open(ep.protocol(), ec);
    if (!ec) acc.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acc.bind(ep, ec);
    if (!ec) acc.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::fprintf(stderr, "zq64-web: cannot listen on %s port %u: %s\n", web.opt.address.c_str(),
                     static_cast<unsigned>(web.opt.port), ec.message().c_str());
        return 1;
    }
    std::fprintf(stderr, "zq64-web: listening on %s port %u\n", web.opt.address.c_str(),
                 static_cast<unsigned>(acc.local_endpoint().port()));
    ::signal(SIGPIPE, SIG_IGN);
    asio::signal_set children(io, SIGCHLD);
    children_wait(children);
    asio::signal_set stop(io, SIGTERM, SIGINT);
    stop.async_wait([&](error_code e, int) {
        if (e) return;
        web.stopping = true;
        acc.close(e);
        for (auto& w : calls)
            if (auto c = w.lock()) call_end(c, "The game is closing for now.  Please call again later.");
        stop_wait_doors(io, std::make_shared<asio::steady_timer>(io), std::chrono::steady_clock::now() + stop_wait);
    });
    // Calls that have ended leave the list now and then.
    auto sweep = std::make_shared<asio::steady_timer>(io);
    std::function<void()> sweep_next = [&, sweep]() {
        sweep->expires_after(10s);
        sweep->async_wait([&](error_code e) {
            if (e) return;
            calls.remove_if([](const std::weak_ptr<web_call>& w) { return w.expired(); });
            if (!web.stopping) sweep_next();
        });
    };
    sweep_next();
    accept_next(acc);
    io.run();
    return 0;
}
