// Terminal output: pipe colour codes to ANSI (or nothing), CR LF line ends,
// the screen-line record and the "[Pause]" pager.
#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"
#include "term/term.h"
#include "term/term_state.h"

term_cfg tcfg = {1, 24, 0, 300, 1};

int cur_fg = 7;
int cur_bg = 0;
char line_buf[600];
int line_len = 0;

namespace {

// Largest block handed to the link in one call.
constexpr int32_t send_chunk = 1097;

// DOS colour number (0..7) to ANSI colour number; the same permutation maps back.
constexpr int dos2ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int more_on = 0;     // paging switched on
int more_lines = 0;  // line ends since the last pause
int more_abort = 0;  // the reader stopped the listing

void deliver(const unsigned char* bytes, int32_t count) {
    while (count > 0) {
        int32_t n = count < send_chunk ? count : send_chunk;
        comm_send(bytes, n);
        if (tcfg.local_echo)
            con_write(bytes, n);
        bytes += n;
        count -= n;
    }
}

// One "[Pause]" of a paged listing; the key decides whether the listing goes on.
void more_pause() {
    more_lines = 0;
    int fg = cur_fg;
    set_color(14, -1);
    t_out("[Pause]");
    int k = t_getch();
    erase_prompt();
    line_len = 0;
    set_color(fg, -1);
    if (k == 'N' || k == 'n' || k == 'Q' || k == 'q' || k == 27 || k == ' ')
        more_abort = 1;
}

void line_end() {
    send_bytes("\r\n", 2);
    line_len = 0;
    if (!more_on || more_abort)
        return;
    ++more_lines;
    // Fewer than two lines per screen leaves no room for a listing: no paging.
    if (tcfg.lines - 1 >= 1 && more_lines >= tcfg.lines - 1)
        more_pause();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void send_bytes(const void* bytes, int32_t count) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    if (count <= 0)
        return;
    // Telnet reads 255 as the start of a command; a socket caller gets it doubled.
    if (comm_type() == link_socket) {
        int32_t start = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (b[i] != 255)
                continue;
            deliver(b + start, i - start);
            static const unsigned char iac2[2] = {255, 255};
            comm_send(iac2, 2);
            if (tcfg.local_echo)
                con_write(iac2, 1);
            start = i + 1;
        }
        deliver(b + start, count - start);
        return;
    }
    deliver(b, count);
}

void erase_prompt() {
    if (tcfg.ansi)
        send_bytes("\r\x1b[K", 4);
    else
        send_bytes("\r       \r", 9);
}

void line_add(const char* bytes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (bytes[i] == '\r')
            continue;
        if (line_len < line_max)
            line_buf[line_len++] = bytes[i];
    }
}

void send_text(const char* bytes, int32_t count) {
    send_bytes(bytes, count);
    line_add(bytes, count);
}

void set_color(int fg, int bg) {
    if (fg >= 0)
        cur_fg = fg & 15;
    if (bg >= 0)
        cur_bg = bg & 7;
    if (!tcfg.ansi)
        return;
    char seq[24];
    int n = snprintf(seq, sizeof seq, "\x1b[0;%s3%d;4%dm", cur_fg >= 8 ? "1;" : "",
                     dos2ansi[cur_fg & 7], dos2ansi[cur_bg & 7]);
    send_text(seq, n);
}

void term_out_reset() {
    cur_fg = 7;
    cur_bg = 0;
    line_len = 0;
    more_on = 0;
    more_lines = 0;
    more_abort = 0;
}

void t_out(std::string_view text) {
    const char* s = text.data();
    size_t n = text.size();
    size_t run = 0;  // start of the ordinary text not yet sent
    size_t i = 0;
    auto flush = [&](size_t end) {
        if (end > run)
            send_text(s + run, static_cast<int32_t>(end - run));
    };
    while (i < n) {
        char c = s[i];
        if (c == '\n') {
            flush(i);
            line_end();
            run = ++i;
            continue;
        }
        if (c == '|' && i + 1 < n) {
            if (s[i + 1] == '|') {
                flush(i + 1);  // the first bar is the one printed
                i += 2;
                run = i;
                continue;
            }
            if (i + 2 < n && is_digit(s[i + 1]) && is_digit(s[i + 2])) {
                flush(i);
                int code = (s[i + 1] - '0') * 10 + (s[i + 2] - '0');
                if (code <= 15)
                    set_color(code, -1);
                else if (code <= 23)
                    set_color(-1, code - 16);
                i += 3;
                run = i;
                continue;
            }
        }
        ++i;
    }
    flush(n);
}

void t_printf(const char* fmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    if (n > static_cast<int>(sizeof buf) - 1)
        n = sizeof buf - 1;
    t_out(std::string_view(buf, static_cast<size_t>(n)));
}

void t_nl() { t_out("\n"); }

void t_raw(const void* bytes, int32_t count) { send_bytes(bytes, count); }

void t_color(int fg) {
    if (fg >= 0)
        set_color(fg, -1);
}

void t_cls() {
    if (tcfg.ansi)
        send_bytes("\x1b[2J\x1b[H", 7);
    else
        send_bytes("\r\n\f", 3);
    line_len = 0;
    more_lines = 0;
}

void t_bell() { send_bytes("\a", 1); }

void t_more_on() {
    more_on = 1;
    more_lines = 0;
    more_abort = 0;
}

void t_more_off() {
    more_on = 0;
    more_abort = 0;
}

int t_aborted() { return more_abort; }
