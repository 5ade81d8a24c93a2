// Terminal input: byte decoding (telnet, line ends, escape sequences), the key
// wait with its time limits and idle hook, the global keys, prompts, and the
// redraw of a half-typed line around output that arrives while the caller types.
#include <cstring>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "term/term.h"
#include "term/term_state.h"

void (*t_idle_hook)() = nullptr;
void (*t_key_hook)() = nullptr;
int (*t_global_hook)(int key) = nullptr;
const char* t_global_chars = "";
int t_bail_reason = 0;
int (*t_stop_hook)() = nullptr;
int (*t_hold_hook)() = nullptr;

int32_t last_key_time = 0;
int in_async = 0;

namespace {

int pending_key = -1;  // key read ahead by the escape filter
// Keys typed while the game made the caller wait (t_wait_until), served before
// anything newer; beyond the room here they are dropped.
int typed_ahead[64];
int typed_ahead_n = 0;
int typed_ahead_at = 0;
int warned_time = 0;   // the two-minute warning was given (once per process)
int warned_idle = 0;   // the inactivity warning was given since the last key
int in_global = 0;     // a global command is running
int in_hook = 0;       // the idle hook is running
int tn_state = 0;      // telnet filter: 0 data, 1 after IAC, 2 option, 3 SB, 4 SB IAC
int last_was_cr = 0;   // previous data byte from the link was CR

// The screen line saved at the outermost t_async_begin.
char saved_line[600];
int saved_len = 0;
int saved_fg = 7;
int saved_bg = 0;
// What the outermost t_async_end shows instead of the saved line, when set.
std::string new_line;
bool line_replaced = false;
// The same for the line a global command interrupted.
std::string global_line;
bool global_line_replaced = false;

// The idle hook runs at most once per slice; the key wait sleeps to its end.
constexpr uint32_t key_wait_slice_ms = 1000;

// Telnet filter: 1 when b is data, 0 when it belongs to a command.
int telnet_data(int& b) {
    switch (tn_state) {
    case 0:
        if (b == 255) {
            tn_state = 1;
            return 0;
        }
        return 1;
    case 1:
        if (b == 255) {  // IAC IAC: a data byte 255
            tn_state = 0;
            return 1;
        }
        if (b >= 251 && b <= 254)
            tn_state = 2;
        else if (b == 250)
            tn_state = 3;
        else
            tn_state = 0;
        return 0;
    case 2:
        tn_state = 0;
        return 0;
    case 3:
        if (b == 255)
            tn_state = 4;
        return 0;
    default:  // 4: IAC inside a subnegotiation
        tn_state = b == 240 ? 0 : 3;
        return 0;
    }
}

// One decoded byte from the link or the local keyboard, or -1.
int raw_key1() {
    int b = comm_poll_byte();
    if (b == -2)
        t_bail(t_bail_hangup);
    if (b < 0) {
        int k = con_poll_key();
        if (k < 0)
            return -1;
        k &= 0xff;
        // A terminal in raw mode sends LF or DEL where the console sends CR and BS.
        if (k == 10)
            k = key_enter;
        else if (k == key_del)
            k = key_bs;
        return k;
    }
    if (comm_type() == link_socket && !telnet_data(b))
        return -1;
    // CR LF and CR NUL are one Enter.
    if (last_was_cr && (b == 10 || b == 0)) {
        last_was_cr = 0;
        return -1;
    }
    last_was_cr = b == key_enter;
    if (b == 10)
        return key_enter;
    if (b == key_del)
        return key_bs;
    return b;
}

// Next byte within ms milliseconds, or -1.
int key_within(uint32_t start, uint32_t ms) {
    for (;;) {
        int k = raw_key1();
        if (k >= 0)
            return k;
        uint32_t spent = plat_ms() - start;
        if (spent >= ms)
            return -1;
        comm_wait(static_cast<int32_t>(ms - spent < 10 ? ms - spent : 10));
    }
}

// Escape filter: cursor and function keys are swallowed, a lone ESC is a key.
int raw_key() {
    if (typed_ahead_at < typed_ahead_n)
        return typed_ahead[typed_ahead_at++];
    if (pending_key >= 0) {
        int k = pending_key;
        pending_key = -1;
        return k;
    }
    int k = raw_key1();
    if (k != key_esc)
        return k;
    int next = key_within(plat_ms(), 60);
    if (next < 0)
        return key_esc;
    if (next != '[' && next != 'O') {
        pending_key = next;
        return key_esc;
    }
    // A control sequence: drop it up to its final byte; the limit runs from the
    // introducer and is not renewed by the bytes in between.
    uint32_t start = plat_ms();
    for (;;) {
        int b = key_within(start, 250);
        if (b < 0 || (b >= 64 && b <= 126))
            return -1;
    }
}


void async_line(const char* text) {
    t_async_begin();
    t_out(text);
    t_async_end();
}

// Puts a saved screen line back: colour first, so the line's own colour
// sequences (if any) win, then the bytes exactly as they were sent.
void redraw_line(const char* bytes, int len, int fg, int bg) {
    set_color(fg, bg);
    line_len = 0;
    send_text(bytes, len);
    // A full record no longer shows where the colour stood; say it again.
    if (len >= line_max)
        set_color(fg, bg);
}

// Runs the global command of key k; nonzero when one ran.
int try_global(int k) {
    if (!t_global_hook || in_global || k <= 0 || k > 255 || !t_global_chars ||
        !memchr(t_global_chars, k, strlen(t_global_chars)))
        return 0;
    // A global command is the caller's doing, and it shows the game as it is now.
    t_key_used();
    in_global = 1;
    char line[600];
    int len = line_len;
    memcpy(line, line_buf, static_cast<size_t>(len));
    int fg = cur_fg;
    int bg = cur_bg;
    t_out("\n");
    global_line_replaced = false;
    int r = t_global_hook(k);
    in_global = 0;
    // The prompt is redrawn even when the hook declined the key, since the
    // line end above already moved the caller off it.
    if (line_len > 0)
        t_out("\n");
    if (global_line_replaced) {
        global_line_replaced = false;
        line_len = 0;
        t_out(global_line);
        t_flush();
    } else {
        redraw_line(line, len, fg, bg);
    }
    return r;
}

bool in_list(const char* keys, int k) {
    return k > 0 && k <= 255 && memchr(keys, k, strlen(keys)) != nullptr;
}

// Echoes one typed character and keeps it in the screen-line record.
void echo_char(int c) {
    char ch = static_cast<char>(c);
    send_text(&ch, 1);
}

}  // namespace

void t_key_used() {
    last_key_time = plat_now();
    warned_idle = 0;
    if (t_key_hook) t_key_hook();
}

void t_init() {
    term_out_reset();
    last_key_time = plat_now();
    pending_key = -1;
    typed_ahead_n = typed_ahead_at = 0;
    warned_time = 0;
    warned_idle = 0;
    in_async = 0;
    in_global = 0;
    in_hook = 0;
    tn_state = 0;
    last_was_cr = 0;
    saved_len = 0;
    line_replaced = false;
    global_line_replaced = false;
}

void t_bail(int reason) {
    t_bail_reason = reason;
    // The message must not stop at a "[Pause]", and no redraw is pending any more.
    t_more_off();
    in_async = 0;
    line_replaced = false;
    global_line_replaced = false;
    in_global = 0;
    in_hook = 0;
    if (in_pause) {
        erase_prompt();
        line_len = 0;
        pause_end();
    }
    if (reason == 2)
        t_out("\n|12Your time limit for this call has expired.|07\n");
    else if (reason == 3)
        t_out("\n|12Inactivity timeout.  Returning you to the BBS.|07\n");
    else if (reason == t_bail_login)
        t_out("\n|12You did not enter the game in time.  Goodbye.|07\n");
    else if (reason == t_bail_io)
        t_out("\n|12The game files could not be read or written (is the disk full?).\nYour last "
              "action was not saved.  Returning you to the BBS.|07\n");
    throw t_bail_out{reason};
}

// Ends the session when the stop hook asks for it.
static void check_stop() {
    if (t_stop_hook)
        if (int reason = t_stop_hook())
            t_bail(reason);
}

// Ends the call once its time, the caller's idleness or the login deadline runs
// out; warns ahead of the first two. Checked before every key as well as while
// waiting, so a stream of keys that no prompt takes never outlives a limit.
static void check_limits() {
    int64_t now = plat_now();
    if (t_login_deadline != 0 && now >= t_login_deadline)
        t_bail(t_bail_login);
    if (tcfg.end_time != 0) {
        int64_t left = tcfg.end_time - now;
        if (left <= 0)
            t_bail(t_bail_time);
        if (left <= 120 && !warned_time) {
            warned_time = 1;
            async_line("|14*** Warning: less than two minutes remaining this call. ***|07\n");
        }
    }
    if (tcfg.idle_secs > 0) {
        int64_t idle = now - last_key_time;
        if (idle >= tcfg.idle_secs)
            t_bail(t_bail_idle);
        if (tcfg.idle_secs >= 91 && idle >= tcfg.idle_secs - 60 && !warned_idle) {
            warned_idle = 1;
            async_line("|14*** Are you still there?  Press a key or you will be disconnected. ***|07\n");
        }
    }
}

int t_getch() {
    uint32_t tick = plat_ms();
    for (;;) {
        check_stop();
        check_limits();
        // The caller answers what he sees: everything printed so far goes out
        // before the wait (a live message or warning below goes out at its end).
        flush_even_locked();
        int k = raw_key();
        if (k >= 0)
            return k;
        if (plat_ms() - tick >= key_wait_slice_ms) {
            tick = plat_ms();
            // The hook never runs inside itself: a wait inside a live message
            // would otherwise start the hook again, and again.
            if (t_idle_hook && !in_hook) {
                in_hook = 1;
                struct hook_done {
                    ~hook_done() { in_hook = 0; }
                } done;
                t_idle_hook();
            }
        }
        // Sleep until the next idle tick: a key (from the caller or the console)
        // ends the wait at once, and an idle node wakes only once a second.
        uint32_t since = plat_ms() - tick;
        comm_wait(since >= key_wait_slice_ms ? 10 : (int32_t)(key_wait_slice_ms - since));
    }
}

void t_wait_until(int64_t at) {
    t_flush();
    while (plat_now() < at) {
        check_stop();
        // The link is read all the while, so a hang-up still ends the call; what
        // the caller types meanwhile waits for the next prompt.
        if (typed_ahead_at == typed_ahead_n)
            typed_ahead_at = typed_ahead_n = 0;
        for (int k; (k = raw_key1()) >= 0;)
            if (typed_ahead_n < static_cast<int>(std::size(typed_ahead)))
                typed_ahead[typed_ahead_n++] = k;
        plat_sleep(200);
    }
    // The caller waited on the game, not the other way round: his idle time
    // starts again (the login deadline does not).
    last_key_time = plat_now();
}

int t_inkey() {
    check_stop();
    t_flush();
    int k = raw_key();
    if (k > 0)
        t_key_used();
    return k;
}

int t_hotkey(const char* keys) {
    for (;;) {
        int k = t_getch();
        if (k >= 'a' && k <= 'z')
            k -= 'a' - 'A';
        if (keys) {
            if (in_list(keys, k)) {
                t_key_used();
                if (k >= 32 && k <= 126)
                    echo_char(k);
                return k;
            }
            try_global(k);
            continue;
        }
        if (try_global(k))
            continue;
        if (k >= 32) {
            t_key_used();
            return k;
        }
    }
}

int t_getstr(char* buf, int maxlen, int flags) {
    if (maxlen < 0)
        maxlen = 0;
    int count = 0;
    buf[0] = '\0';
    // Typed characters follow the prompt in the line record; the record is cut
    // at line_max, so only the first (line_len - start) of them may be in it.
    int start = line_len;
    for (;;) {
        int k = t_getch();
        // Only a key the line takes is the caller's doing; the rest is dropped.
        if (k == key_bs || k == key_enter || k == 21 || k == 24 || (k >= 32 && k <= 126 && k != '|'))
            t_key_used();
        if (k == key_bs) {
            if (count > 0) {
                send_bytes("\b \b", 3);
                if (line_len - start == count)
                    --line_len;
                buf[--count] = '\0';
            }
            continue;
        }
        if (k == key_enter) {
            buf[count] = '\0';
            t_out("\n");
            return count;
        }
        if (k == 21 || k == 24) {  // Ctrl-U, Ctrl-X: wipe the whole entry
            for (; count > 0; --count)
                send_bytes("\b \b", 3);
            if (line_len > start)
                line_len = start;
            buf[0] = '\0';
            continue;
        }
        if (k < 32 || k > 126)
            continue;
        if (count == 0 && !(flags & t_in_no_global) && try_global(k)) {
            start = line_len;
            continue;
        }
        if (k == '|')
            continue;
        if (flags & t_in_digits) {
            if (k == '-' ? count != 0 : (k < '0' || k > '9'))
                continue;
        }
        if ((flags & t_in_upper) && k >= 'a' && k <= 'z')
            k -= 'a' - 'A';
        if (count >= maxlen)
            continue;
        buf[count++] = static_cast<char>(k);
        buf[count] = '\0';
        echo_char((flags & t_in_masked) ? '*' : k);
    }
}

int32_t t_getnum(int32_t def, int32_t lo, int32_t hi) {
    char buf[12];
    if (t_getstr(buf, 11, t_in_digits) == 0)
        return def;
    for (;;) {
        // Digits beyond the 32-bit range saturate instead of wrapping.
        const char* p = buf;
        bool neg = *p == '-';
        if (neg)
            ++p;
        int64_t v = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            v = v * 10 + (*p - '0');
            if (v > int64_t{INT32_MAX} + 1)
                v = int64_t{INT32_MAX} + 1;
        }
        if (neg)
            v = -v;
        if (v > INT32_MAX)
            v = INT32_MAX;
        auto value = static_cast<int32_t>(v);
        if (lo <= value && value <= hi)
            return value;
        t_printf("|12Please enter a value from %s to %s: |07", commas(lo), commas(hi));
        if (t_getstr(buf, 11, t_in_digits) == 0)
            return def;
    }
}

int t_yesno(int def) {
    int yes;
    for (;;) {
        int k = t_getch();
        if (k == 'Y' || k == 'y' || (k == key_enter && def == 1)) {
            yes = 1;
            break;
        }
        if (k == 'N' || k == 'n' || (k == key_enter && def != 1)) {
            yes = 0;
            break;
        }
    }
    t_key_used();
    t_out(yes ? "Yes\n" : "No\n");
    return yes;
}

void t_pause() {
    int fg = cur_fg;
    set_color(14, -1);
    t_out("[Pause]");
    pause_begin();
    // Any key goes on, but not a NUL: terminals send those unasked.
    while (t_getch() == 0) {
    }
    t_key_used();
    erase_prompt();
    line_len = 0;
    pause_end();
    set_color(fg, -1);
}

int32_t t_secs_left() {
    if (tcfg.end_time == 0)
        return 99999;
    int64_t left = int64_t{tcfg.end_time} - plat_now();
    if (left < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(left);
}

void t_async_begin() {
    if (in_async++ > 0)
        return;
    line_replaced = false;
    saved_len = line_len;
    memcpy(saved_line, line_buf, static_cast<size_t>(line_len));
    saved_fg = cur_fg;
    saved_bg = cur_bg;
    // A live message that comes while a "[Pause]" waits is kept for after the
    // pause: printed now it could page, and the pause must stay on screen.
    if (in_pause && in_hook) {
        out_deferring = 1;
        line_len = 0;
        return;
    }
    if (line_len > 0) {
        if (tcfg.ansi)
            send_bytes("\r\x1b[K", 4);
        else
            send_bytes("\r\n", 2);
    }
    line_len = 0;
}

void t_async_end() {
    if (in_async <= 0)  // an unmatched end has nothing to restore
        return;
    if (--in_async > 0)
        return;
    if (line_len > 0)
        send_bytes("\r\n", 2);
    if (out_deferring) {
        // The kept lines end here; the pause's line stays as it stands.
        out_deferring = 0;
        line_replaced = false;
        memcpy(line_buf, saved_line, static_cast<size_t>(saved_len));
        line_len = saved_len;
        cur_fg = saved_fg;
        cur_bg = saved_bg;
        return;
    }
    if (line_replaced) {
        line_replaced = false;
        line_len = 0;
        t_out(new_line);
        t_flush();
        return;
    }
    redraw_line(saved_line, saved_len, saved_fg, saved_bg);
    t_flush();
}

void t_global_new_line(std::string_view text) {
    if (!in_global)
        return;
    global_line.assign(text);
    global_line_replaced = true;
}

void t_async_new_line(std::string_view text) {
    if (in_async <= 0)
        return;
    new_line.assign(text);
    line_replaced = true;
}
