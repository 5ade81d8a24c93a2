// What the gateway serves and believes: the page's fixed list of files, the Origin
// check, the caller's address behind a proxy, and the bytes that pass between
// browser and door.
#include <fstream>
#include <sstream>

#include "web/web.h"

namespace {

// Every URL the gateway answers with a file; nothing else is ever opened, so no
// path in a request can reach another file.
struct page_entry {
    const char* url;
    const char* file;
    const char* type;
};
constexpr page_entry page_entries[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/zq64-web.js", "zq64-web.js", "text/javascript; charset=utf-8"},
    {"/zq64-web.css", "zq64-web.css", "text/css; charset=utf-8"},
    {"/xterm.js", "xterm.js", "text/javascript; charset=utf-8"},
    {"/xterm.css", "xterm.css", "text/css; charset=utf-8"},
    {"/addon-fit.js", "addon-fit.js", "text/javascript; charset=utf-8"},
};
constexpr size_t page_count = sizeof page_entries / sizeof page_entries[0];
web_file page_files[page_count];

bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

}  // namespace

// Scripts only from the gateway itself, never inline; the socket only back to it.
// xterm.js sets its colours and sizes in style elements of its own, which a
// stricter style-src would stop.
const char* const web_csp =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
    "img-src 'self'; font-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

int web_files_load() {
    for (size_t i = 0; i < page_count; ++i) {
        std::string path = web.opt.web_dir + "/" + page_entries[i].file;
        std::ifstream f(path, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "zq64-web: the page's file %s is missing (see --web)\n", path.c_str());
            return -1;
        }
        std::ostringstream s;
        s << f.rdbuf();
        page_files[i] = {s.str(), page_entries[i].type};
    }
    return 0;
}

const web_file* web_file_for(std::string_view target) {
    target = target.substr(0, target.find_first_of("?#"));
    for (size_t i = 0; i < page_count; ++i)
        if (target == page_entries[i].url) return &page_files[i];
    return nullptr;
}

bool web_origin_ok(std::string_view origin, std::string_view host) {
    if (web.opt.any_origin) return true;
    for (const auto& o : web.opt.origins)
        if (iequal(origin, o)) return true;
    if (host.empty()) return false;
    for (std::string_view scheme : {"http://", "https://"})
        if (origin.size() > scheme.size() && iequal(origin.substr(0, scheme.size()), scheme) &&
            iequal(origin.substr(scheme.size()), host))
            return true;
    return false;
}

std::string web_caller_addr(const asio::ip::address& peer, std::string_view forwarded_for) {
    bool trusted = false;
    for (const auto& p : web.opt.trusted_proxies) trusted = trusted || p == peer;
    if (trusted && !forwarded_for.empty()) {
        // The proxy appends the address it saw last; what comes before is the caller's word.
        size_t comma = forwarded_for.rfind(',');
        std::string_view last = comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1);
        while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
        while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
        boost::system::error_code ec;
        auto a = asio::ip::make_address(std::string(last), ec);
        if (!ec) return a.to_string();
    }
    return peer.to_string();
}

void web_strip_telnet(const unsigned char* in, size_t n, int* state, std::string& out) {
    constexpr unsigned char iac = 255, sb = 250, se = 240, will = 251;
    int s = *state;  // 0 data, 1 after IAC, 2 option byte, 3 inside SB, 4 IAC inside SB
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = in[i];
        switch (s) {
        case 0:
            if (b == iac)
                s = 1;
            else
                out.push_back(static_cast<char>(b));
            break;
        case 1:
            if (b == iac) {
                out.push_back(static_cast<char>(b));
                s = 0;
            } else if (b >= will) {
                s = 2;
            } else {
                s = b == sb ? 3 : 0;
            }
            break;
        case 2: s = 0; break;
        case 3:
            if (b == iac) s = 4;
            break;
        default: s = b == se ? 0 : 3; break;
        }
    }
    *state = s;
}

void web_keys(std::string_view typed, std::string& out) {
    // Anything above 7 bits is not a key the game knows; 255 would start a telnet command.
    for (char c : typed)
        if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
}
