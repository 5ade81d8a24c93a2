// Terminal output: pipe colour codes to ANSI (or nothing), CR LF line ends,
// the screen-line record and the "[Pause]" pager.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "term/term.h"
#include "term/term_state.h"

term_cfg tcfg = {1, 24, 0, 300, 1};
int32_t t_login_deadline = 0;

int cur_fg = 7;
int cur_bg = 0;
char line_buf[600];
int line_len = 0;

int in_pause = 0;
int out_deferring = 0;

namespace {

// What is queued for the caller. It goes out when the session waits for a key,
// after a live message is redrawn, before a sleep, and when it reaches out_cap;
// so a full screen leaves in one or two writes instead of one per colour code.
constexpr size_t out_cap = 8192;
// While the game lock is held nothing goes out (a caller who does not read must
// not keep other nodes from the lock); only a locked section printing more than
// this, which none does, would be sent anyway rather than grow without end.
constexpr size_t out_locked_max = size_t{1} << 20;

// The queue is out_buf[0 .. out_len); out_buf's size is the room it has, grown
// only by a locked section that prints more than out_cap.
std::string out_buf(out_cap, '\0');
size_t out_len = 0;
std::string wire;      // the queue with 255 doubled, for a socket
std::string deferred;  // live messages that came during a "[Pause]"

// DOS colour number (0..7) to ANSI colour number; the same permutation maps back.
constexpr int dos2ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI sequence of every foreground (0..15) on every background (0..7),
// made once instead of formatted at each colour code.
struct color_seq {
    char text[16];
    int32_t len;
};
std::array<color_seq, 128> make_color_seqs() {
    std::array<color_seq, 128> t{};
    for (int fg = 0; fg < 16; fg++)
        for (int bg = 0; bg < 8; bg++) {
            color_seq& c = t[static_cast<size_t>(fg * 8 + bg)];
            c.len = snprintf(c.text, sizeof c.text, "\x1b[0;%s3%d;4%dm", fg >= 8 ? "1;" : "",
                             dos2ansi[fg & 7], dos2ansi[bg]);
        }
    return t;
}
const std::array<color_seq, 128> color_seqs = make_color_seqs();

int more_on = 0;     // paging switched on
int more_lines = 0;  // line ends since the last pause
int more_abort = 0;  // the reader stopped the listing

// Sends the queue: to the link (255 doubled for telnet on a socket) and the local
// mirror. Held while the game lock is held unless even_locked.
void flush_out(bool even_locked) {
    if (out_len == 0 || (!even_locked && t_hold_hook && t_hold_hook()))
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(out_buf.data());
    auto n = static_cast<int32_t>(out_len);
    if (comm_type() == link_socket && memchr(p, 255, out_len)) {
        wire.clear();
        for (size_t i = 0; i < out_len; i++) {
            const unsigned char c = p[i];
            wire += static_cast<char>(c);
            if (c == 255)
                wire += static_cast<char>(c);
        }
        comm_send(wire.data(), static_cast<int32_t>(wire.size()));
    } else {
        comm_send(p, n);
    }
    if (tcfg.local_echo)
        con_write(p, n);
    out_len = 0;
}

// One "[Pause]" of a paged listing; the key decides whether the listing goes on.
void more_pause() {
    more_lines = 0;
    int fg = cur_fg;
    set_color(14, -1);
    t_out("[Pause]");
    pause_begin();
    int k;
    while ((k = t_getch()) == 0) {
    }
    t_key_used();
    erase_prompt();
    line_len = 0;
    pause_end();
    set_color(fg, -1);
    if (k == 'N' || k == 'n' || k == 'Q' || k == 'q' || k == 27 || k == ' ')
        more_abort = 1;
}

void line_end() {
    send_bytes("\r\n", 2);
    line_len = 0;
    // A live message never pages: it must not wait for a key inside another wait.
    if (!more_on || more_abort || in_async)
        return;
    ++more_lines;
    // Fewer than two lines per screen leaves no room for a listing: no paging.
    if (tcfg.lines - 1 >= 1 && more_lines >= tcfg.lines - 1)
        more_pause();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void send_bytes(const void* bytes, int32_t count) {
    if (count <= 0)
        return;
    const auto* b = static_cast<const char*>(bytes);
    if (out_deferring) {
        deferred.append(b, static_cast<size_t>(count));
        return;
    }
    const auto n = static_cast<size_t>(count);
    if (out_len + n > out_buf.size())
        out_buf.resize(std::max(out_buf.size() * 2, out_len + n));
    char* d = out_buf.data() + out_len;
    // Most pieces are a few bytes (a colour code, a line end): a plain copy
    // beats a library call for them.
    if (n <= 16) {
        for (size_t i = 0; i < n; i++)
            d[i] = b[i];
    } else {
        memcpy(d, b, n);
    }
    out_len += n;
    if (out_len >= out_cap)
        flush_out(out_len >= out_locked_max);
}

void t_flush() { flush_out(false); }

void flush_even_locked() { flush_out(true); }

void pause_begin() { in_pause = 1; }

void pause_end() {
    in_pause = 0;
    out_deferring = 0;
    if (deferred.empty())
        return;
    std::string held;
    held.swap(deferred);
    send_bytes(held.data(), static_cast<int32_t>(held.size()));
}

void erase_prompt() {
    if (tcfg.ansi)
        send_bytes("\r\x1b[K", 4);
    else
        send_bytes("\r       \r", 9);
}

void line_add(const char* bytes, int32_t count) {
    // A local length: stores through the byte buffer would otherwise make the
    // compiler write line_len back after every byte.
    int32_t len = line_len;
    for (int32_t i = 0; i < count && len < line_max; ++i)
        if (bytes[i] != '\r')
            line_buf[len++] = bytes[i];
    line_len = len;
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
    const color_seq& c = color_seqs[static_cast<size_t>((cur_fg & 15) * 8 + (cur_bg & 7))];
    send_text(c.text, c.len);
}

void term_out_reset() {
    cur_fg = 7;
    cur_bg = 0;
    line_len = 0;
    more_on = 0;
    more_lines = 0;
    more_abort = 0;
    in_pause = 0;
    out_deferring = 0;
    // Whatever a former link did not take stays with it.
    out_len = 0;
    deferred.clear();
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
