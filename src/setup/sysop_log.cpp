// The sysop's log (see sysop_log.h).
#include "setup/sysop_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "setup/setup.h"

namespace {

std::string log_path;  // zq64.log of the game, "" none

// The line's head: the local date and time and the node.
std::string head() {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    plat_localtime(plat_now(), &y, &mo, &d, &h, &mi, &s);
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d ZQ64 node %d: ", y, mo, d, h, mi, s,
                  static_cast<int>(sess.node));
    return out;
}

void write_line(bool to_stderr, const char* fmt, va_list ap) ZQ_PRINTF(2, 0);
void write_line(bool to_stderr, const char* fmt, va_list ap) {
    char text[400];
    std::vsnprintf(text, sizeof text, fmt, ap);
    // One line whatever the text held: a line end inside would start a line of
    // its own that a log reader could take for the door's.
    for (char* p = text; *p; p++)
        if (*p == '\r' || *p == '\n') *p = ' ';
    const std::string line = head() + text + "\n";
    if (to_stderr) {
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    if (log_path.empty()) return;
    // Opened for each line and written in one piece: nodes append to it at once.
    if (std::FILE* f = pf_fopen(log_path.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

// An address handed down by the program that started the door (the browser
// gateway) is taken only when it looks like one.
bool address_like(const char* a) {
    if (!a || !*a) return false;
    int n = 0;
    for (; a[n]; n++) {
        const char c = a[n];
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' ||
                        c == ':';
        if (!ok || n >= 45) return false;
    }
    return true;
}

}  // namespace

void slog(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    write_line(true, fmt, ap);
    va_end(ap);
}

void slog_file_only(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    write_line(false, fmt, ap);
    va_end(ap);
}

std::string slog_name(std::string_view name) {
    std::string out = "\"";
    for (size_t i = 0; i < name.size() && i < 64; i++) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '|' && i + 2 < name.size() && name[i + 1] >= '0' && name[i + 1] <= '9' && name[i + 2] >= '0' &&
            name[i + 2] <= '9') {
            i += 2;  // a colour code
            continue;
        }
        if (c < 32 || c == 127) continue;
        out += c == '"' ? '\'' : static_cast<char>(c);
    }
    return out + "\"";
}

std::string slog_from() {
    char addr[64];
    if (comm_peer(addr, sizeof addr)) return std::string(" from ") + addr;
    // A socket pair from the browser gateway: it knows the caller's address.
    if (comm_type() == link_socket) {
        const char* given = std::getenv("ZQ64_CALLER_ADDR");
        if (address_like(given)) return std::string(" from ") + given;
    }
    return "";
}

void slog_to(const char* dir) {
    log_path.clear();
    if (dir && *dir) log_path = std::string(dir) + plat_dirsep() + "zq64.log";
}
